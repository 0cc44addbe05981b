#include "app/assembly.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "app/devicelinkview.h"
#include "app/metrics.h"
#include "app/pages.h"
#include "app/updater.h"
#include "codecs/zfile.h"
#include "collector/collector.h"
#include "collector/devicelock.h"
#include "dataout/pgsink.h"
#include "dataout/jsonapi.h"
#include "device/communicatorthread.h"
#include "device/outlets.h"
#include "devicedata/connections.h"
#include "devicedata/datamanager.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "foundation/workers.h"
#include "ftp/ftpthread.h"
#include "platform/system.h"
#include "reports/reportcommands.h"
#include "webui/webroutes.h"
#include "webui/webserver.h"
#include "webui/webtranslate.h"

namespace velt::app {

namespace {

constexpr char defaultlanguage[] = "en";
const logmodule log_ {"coll"};

// What the device link hands on, to the FTP thread, the data store and the known connections, and
// its progress, shown in the status messages.
class programoutlets : public linkoutlets {
public:
    void cancelftp() override { cancelftpread(); }
    ticket<bool> ftpread(const std::string& host, const std::string& user, const std::string& password,
                         const std::string& serial) override {
        return postftpread(ftpdevice {host, user, password, serial});
    }
    void recordserial(const std::string& host, const std::string& serial) override {
        connections().setserial(host, serial);
    }
    void connectfailed(const std::string& host, connectproblem why) override {
        connections().setproblem(host, linkview::problemtext(why));
    }
    void storecredentials(const std::string& serial, const std::string& user, const std::string& password) override {
        connections().setcredentialsforserial(serial, user, password);
    }
    // The device folder's lock: one reader per device across the program, its collections and
    // `veltconnect read`.
    bool claimdevice(const std::string& serial) override { return collector::claimlinkdevice(appdatadir(), serial); }
    void releasedevice() override { collector::releaselinkdevice(); }
    void progress(const readprogress& p) override { progressline_.show(p); }
    void hideprogress() override { progressline_.hide(); }

private:
    linkview::progressstatus progressline_;
};

}  // namespace

void installparts(runfor who) {
    static std::atomic<bool> done {false};
    if (done.exchange(true)) return;
    if (who != runfor::reports && who != runfor::database) {
        registercommunicatorcommands();
        registerftpthread();
        installdatamanager();
        registerreportcommands(workers::datamanager());
        static programoutlets linkpeer;
        outlets::install(&linkpeer);
    }
    if (who == runfor::program) updater::install();
    if (who == runfor::program) installpgsink();
    // The program keeps its language files in the data folder, where the user may edit them; a
    // subcommand reads them when they are there and the embedded ones otherwise.
    const bool copyfiles = who == runfor::program;
    startup::addhook(startup::stage::state, "languages", [copyfiles] {
        translations().loadall(copyfiles);
        translations().setdefaultlanguage(defaultlanguage);
        return true;
    });
}

startup::parts startedparts(runfor who) {
    switch (who) {
    case runfor::program: return {};
    case runfor::read: return {true, true, workers::threadset::devicelink};
    case runfor::reports: return {false, false, workers::threadset::devicelink};
    case runfor::database: return {true, false, workers::threadset::devicelink};
    }
    return {};
}

void installprogramparts() {
    using startup::addhook;
    using startup::stage;
    addhook(stage::resources, "resources.zfile", [] {
        // Shipping no archive is the normal case: the embedded files serve then.
        const std::string path = bindir() + "/resources.zfile";
        if (fileexists(path)) resourcearchive().open(path);
        return true;
    });
    installpages();
    // The collector runs in the program once the workers run, and ends before they are waited for.
    addhook(stage::browser, "collector", [] {
        static collector::collector programcollector({.appdatadir = appdatadir()});
        if (!programcollector.start()) {
            log_("collector not started: %s", programcollector.startproblem().c_str());
            return true;  // the program works on without it
        }
        collector::setprogramcollector(&programcollector);
        return true;
    });
    addhook(stage::shutdown, "collector", [] {
        if (collector::collector* c = collector::programcollector()) {
            collector::setprogramcollector(nullptr);
            c->stop();
        }
        return true;
    });
    installmetrics();
    addwebroute(apiroute, true, answerapi, answerapifrommemory);
    addhook(stage::webserver, "webserver", [] { return startprogramwebserver(process().httpport); });
    // Its request threads wait for work: the stop wakes them (and its listener) at once.
    addhook(stage::shutdown, "webserver", [] {
        programwebserver().stop();
        return true;
    });
    // The address the user opens (also how scripts and tests find the port taken), once the
    // server listens: it binds on its own thread and may walk to the next port first.
    addhook(stage::browser, "home page address", [] {
        constexpr uint32_t waitms = 30000, stepms = 10;
        webserver& server = programwebserver();
        for (uint32_t waited = 0; running && !server.listening() && waited < waitms; waited += stepms)
            platform::sleepms(stepms);
        if (!server.listening()) {
            std::fprintf(stderr, "veltconnect: the web server is not listening yet (port %d)\n", process().httpport);
            return false;
        }
        std::printf("home page: http://127.0.0.1:%d/\n", int(server.port()));
        std::fflush(stdout);
        return true;
    });
}

}  // namespace velt::app
