#include "ftp/ftpsync.h"

#include "foundation/statusmessages.h"
#include "foundation/log.h"
#include "devicedata/devicefolder.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/text.h"
#include "foundation/workers.h"
#include "ftp/ftpenv.h"
#include "ftp/localcopy.h"
#include "ftp/logfile.h"

namespace velt {

namespace {

const logmodule log_{"ftp "};

struct configfile {
    const char* name;
    const char* okmessage;
};
constexpr configfile configfiles[] = {
    {"ip_config.cfg", "ip_config.cfg ok"},
    {"mail_cfg.cfg", "mail_cfg.cfg ok"},
};

constexpr const char* logdirectory = "LOG";

}  // namespace

// The same folder the data manager keeps the device in: the serial is made a safe name there.
std::string ftpsync::devicefolder() const { return devicefolderpath(appdatadir(), device_.serial); }

void ftpsync::fetchconfigfile(configfileid which) {
    const configfile& file = configfiles[which];
    std::optional<std::string> bytes =
        client_.retrieve(file.name, idlems, "/", maxconfigfile, ftpclient::limit::configfile);
    if (!bytes) return;
    const std::string folder = devicefolder();
    // The data manager may not have made the folder of a new device yet.
    checkdir(folder);
    const std::string path = folder + "/" + file.name;
    if (!saveprivatefile(path, *bytes)) {
        log_("error saving %s", file.name);
        return;
    }
    if (which == ipconfig)
        workers::datamanager().post(cmd::readipconfig {});
    else
        workers::datamanager().post(cmd::readmailconfig {});
    // Only now: a page opened on this message finds the file's read queued before its own.
    statusmessages().add("%s", file.okmessage);
}

ftpsync::fileresult ftpsync::checklogfile(const listingentry& entry) {
    log_("check %s dt=%s s=%d", entry.name.c_str(), entry.datetext.c_str(), int(entry.size));
    const std::string folder = devicefolder();
    const std::string localname = localcopyname(entry.size, entry.datetext, entry.name);
    const std::string localpath = folder + "/" + localname;
    if (fileexists(localpath)) return fileresult::unchanged;

    checkdir(folder);
    for (const std::string& path : findfile(folder + "/*.csv", findkind::files)) {
        if (iscopyof(path.substr(path.rfind('/') + 1), entry.name)) {
            log_("delete %s", path.c_str());
            deletefile(path);
        }
    }
    if (entry.size > logfilebytes) {
        log_("error file %s too large (%u bytes)", entry.name.c_str(), unsigned(entry.size));
        statusmessages().add("|FTP Fehler| %s", htmlescape(entry.name).c_str());
        return fileresult::failed;
    }
    return fetchlogfile(entry, localpath);
}

bool ftpsync::relogin(int attempt) {
    client_.quit();
    if (client_.connect(device_.host, device_.user, device_.password)) return true;
    statusmessages().removenewest(ftpconnectionerror.data());
    statusmessages().add("%s (#%d)", ftpconnectionerror.data(), attempt);
    return false;
}

ftpsync::fileresult ftpsync::fetchlogfile(const listingentry& entry, const std::string& localpath) {
    // Status messages are HTML: a device's file name goes in as text.
    const std::string shown = htmlescape(entry.name);
    const char* name = shown.c_str();
    int retrievals = 0;
    for (int attempt = 1; attempt <= fetchattempts; ++attempt) {
        std::optional<std::string> text;
        for (;;) {
            if (stopped()) return fileresult::failed;
            if (client_.loggedin) text = client_.retrieve(entry.name, idlems, logdirectory, logfilebytes);
            if (text) break;
            // A file over the bound stays over it: fetching it again would only repeat the bytes.
            if (client_.lastlimit != ftpclient::limit::none) {
                statusmessages().add("|FTP Fehler| %s", name);
                return fileresult::failed;
            }
            if (++retrievals >= retrieveattempts) {
                statusmessages().add("|FTP Fehler| %s", name);
                return fileresult::failed;
            }
            relogin(retrievals);
        }
        if (!validlogfile(*text)) {
            log_("invalid file %s (#%d)", name, attempt);
            statusmessages().removenewest(name);
            statusmessages().add("|FTP Lesefehler| %s (#%d)", name, attempt);
            continue;
        }
        // The copy says "merged already" to every later read, so it is written only once the
        // data manager has saved the file's events: a kill or a failed save before that leaves
        // the file to be fetched again.
        for (const logfilerecord& record : parselogfile(*text))
            workers::datamanager().post(cmd::checkentry {device_.serial, record});
        if (!workers::datamanager().post(cmd::saveandinformui {device_.serial}).wait(mergetimeoutms).value_or(false)) {
            log_("events of %s not saved", name);
            statusmessages().add("|FTP Fehler| %s", name);
            return fileresult::failed;
        }
        if (!savefile(localpath, *text)) log_("error saving %s", localpath.c_str());
        return fileresult::merged;
    }
    statusmessages().add("|FTP Fehler| %s", name);
    return fileresult::failed;
}

}  // namespace velt
