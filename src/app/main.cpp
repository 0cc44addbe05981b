// veltconnect: the program's entry point. Options and subcommands are read here; the life
// of the program (start-up, supervision, shutdown) is velt::startup::runprogram.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/exportcommand.h"
#include "app/pages.h"
#include "app/readcommand.h"
#include "app/updater.h"
#include "browserhost/browserthread.h"
#include "device/communicatorthread.h"
#include "device/outlets.h"
#include "devicedata/connections.h"
#include "devicedata/datamanager.h"
#include "ftp/ftpthread.h"
#include "foundation/workers.h"
#include "reports/reportcommands.h"
#include "foundation/commandline.h"
#include "foundation/startup.h"
#include "codecs/zfile.h"
#include "foundation/globals.h"
#include "foundation/files.h"
#include "platform/system.h"
#include "webui/webserver.h"

namespace {

// The parts of the running program hook themselves into the start-up here
// (velt::startup::addhook and the worker command tables of velt::workers).
void installparts() {
    velt::registercommunicatorcommands();
    velt::registerftpthread();
    velt::installdatamanager();
    velt::registerreportcommands(velt::workers::datamanager());
    // What the device link needs of the data store and the FTP thread.
    velt::outlets::linkhooks& link = velt::outlets::hooks();
    link.cancelftp = [] { velt::cancelftpread(); };
    link.clearnewdata = [] { velt::datamanagerstate().newdata = false; };
    link.recordserial = [](const std::string& host, const std::string& serial) {
        velt::connections().setserial(host, serial);
    };
    link.storecredentials = [](const std::string& serial, const std::string& user, const std::string& password) {
        velt::connections().setcredentialsforserial(serial, user, password);
    };
}

// What only the interactive program has: the packed web files beside it and the HTTP server.
void installprogramparts() {
    using velt::startup::addhook;
    using velt::startup::stage;
    addhook(stage::resources, "resources.zfile", [] {
        // Shipping no archive is the normal case: the embedded files serve then.
        const std::string path = velt::bindir() + "/resources.zfile";
        if (velt::fileexists(path)) velt::resourcearchive().open(path);
        return true;
    });
    velt::installpages();
    velt::updater::install();
    addhook(stage::webserver, "webserver", [] { return velt::startprogramwebserver(velt::process().httpport); });
    // The address the user opens (also how scripts and tests find the port taken), once the
    // server listens: it binds on its own thread and may walk to the next port first.
    addhook(stage::browser, "home page address", [] {
        constexpr uint32_t waitms = 30000, stepms = 10;
        velt::webserver& server = velt::programwebserver();
        for (uint32_t waited = 0; velt::running && !server.listening() && waited < waitms; waited += stepms)
            velt::platform::sleepms(stepms);
        if (!server.listening()) {
            std::fprintf(stderr, "veltconnect: the web server is not listening yet (port %d)\n", velt::process().httpport);
            return false;
        }
        std::printf("home page: http://127.0.0.1:%d/\n", int(server.port()));
        std::fflush(stdout);
        return true;
    });
    velt::browserhost::installbrowserhost();
}

int readmain(int argc, char** argv) { return velt::readcommand(argc, argv, installparts); }
int exportmain(int argc, char** argv) { return velt::exportcommand(argc, argv); }

// Subcommands: `veltconnect <name> ...` (argv[1] not starting with "-"). Each gets argc/argv
// from its name on and returns the exit code.
using subcommandfn = int (*)(int argc, char** argv);
const std::map<std::string, subcommandfn>& subcommands() {
    static const std::map<std::string, subcommandfn> table = {{"read", readmain}, {"export", exportmain}};
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        auto it = subcommands().find(argv[1]);
        if (it == subcommands().end()) {
            std::fprintf(stderr, "veltconnect: unknown command %s\n%s", argv[1], velt::usagetext().c_str());
            return 2;
        }
        return it->second(argc - 1, argv + 1);
    }
    velt::programoptions options = velt::parseoptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "veltconnect: %s\n%s", options.error.c_str(), velt::usagetext().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(velt::usagetext().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltconnect %s\n", VELT_VERSION);
        return 0;
    }
    installparts();
    installprogramparts();
    return velt::startup::runprogram(options, argc, argv);
}
