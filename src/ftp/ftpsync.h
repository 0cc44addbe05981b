// Synchronising a TCP-connected device over FTP: its configuration files and its changed log
// files are fetched into the device folder ("<appdatadir>/dev_<serial>") and the log lines are
// merged into the device's events by the data manager (cmd::checkentry, then cmd::saveandinformui).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ftp/ftpclient.h"
#include "ftp/ftplisting.h"

namespace velt {

// The status message of a failed FTP login.
constexpr std::string_view ftpconnectionerror = "|Fehler FTP-Verbindung|";

// The device and the login of one FTP read.
struct ftpdevice {
    std::string host;  // without a ":port" suffix
    std::string user;
    std::string password;
    std::string serial;
};

class ftpsync {
public:
    static constexpr uint32_t idletimeoutms = 20000;
    static constexpr size_t maxconfigfile = 20000;
    static constexpr int fetchattempts = 10;
    static constexpr int retrieveattempts = 100;
    // How long the data manager may take to merge and save one file's events.
    static constexpr uint32_t mergetimeoutms = 60000;

    // Both must outlive the sync.
    ftpsync(ftpclient& client, const ftpdevice& device) : client_(client), device_(device) {}

    enum configfileid { ipconfig = 0, mailconfig = 1 };
    // Fetches ip_config.cfg or mail_cfg.cfg into the device folder ("ip_config.cfg ok", ...) and
    // asks the data manager to read it (cmd::readipconfig, cmd::readmailconfig); a file that cannot be
    // fetched is skipped without a message.
    void fetchconfigfile(configfileid which);

    enum class fileresult { unchanged, merged, failed };
    // One log file of the listing: fetched and merged unless the device folder holds a copy of
    // it with the listed size and date already. Older copies of the file are deleted first; the
    // new copy is written after the data manager has saved the file's events.
    fileresult checklogfile(const listingentry& entry);

    // The folder of the device's files.
    std::string devicefolder() const;

    // How long a transfer may go without data, and the most a log file may hold (tests shorten
    // them).
    uint32_t idlems = idletimeoutms;
    size_t logfilebytes = ftpclient::maxfile;
    // True stops a fetch between attempts: the read was cancelled or the program stops.
    std::function<bool()> stopped = [] { return false; };

private:
    bool relogin(int attempt);
    fileresult fetchlogfile(const listingentry& entry, const std::string& localpath);

    ftpclient& client_;
    const ftpdevice& device_;
};

}  // namespace velt
