// The small FTP client the FTP thread talks to the device with: a control connection and a
// passive-mode data connection, both tcpclient records, driven by polling from the one thread
// that owns the client (no thread, callback or lock of its own).
//
//   ftpclient ftp;
//   if (ftp.connect("192.168.1.20", "admin", password)) {
//       auto listing = ftp.list(20000, "LOG", ftpclient::maxlisting);
//       ftp.quit();
//   }
//
// Failures are false or empty results plus a line in the module log ("ftpc"); `lasterror` tells
// which login step failed, `lastlimit` which bound stopped the last transfer. The password is
// never written to any log.
//
// What a server sends is bounded while it arrives: the data connection collects at most the
// transfer's limit (plus the one byte that shows it was passed) and the rest is never read; the
// control connection drops a reply line that never ends (tcpclient::klinelimit).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/tcpclient.h"

namespace velt {

class ftpclient {
public:
    enum error : int { none = 0, connectfailed = 1, userrefused = 2, passwordrefused = 3, binaryrefused = 4 };

    static constexpr uint16_t defaultport = 21;
    static constexpr uint32_t greetingtimeoutms = 45000;
    static constexpr uint32_t replytimeoutms = 45000;
    static constexpr uint32_t pasvtimeoutms = 5000;
    static constexpr uint32_t cwdtimeoutms = 5000;
    static constexpr int pasvattempts = 10;
    static constexpr size_t replymaxline = 499;
    // Bounds on what a transfer may hold in memory, and which of them a transfer reached.
    static constexpr size_t maxlisting = 4 * 1024 * 1024;
    static constexpr size_t maxfile = 64 * 1024 * 1024;  // a log file
    enum class limit { none, listing, configfile, logfile };
    static const char* limitname(limit l);

    ftpclient();
    ~ftpclient();
    ftpclient(const ftpclient&) = delete;
    ftpclient& operator=(const ftpclient&) = delete;

    // Connects to host:port and logs in with binary transfers. A missing greeting does not stop
    // the login.
    bool connect(std::string_view host, std::string_view user, std::string_view password);

    // The listing of the directory (or of the current one), at most `maxbytes`: a longer one is
    // cut after its last complete line (lastlimit: listing). The transfer fails when no data
    // arrive for `idlems`.
    std::optional<std::string> list(uint32_t idlems, const char* directory, size_t maxbytes = maxlisting);

    // The bytes of one file; a file of more than `maxbytes` is refused (lastlimit: `kind`).
    std::optional<std::string> retrieve(std::string_view name, uint32_t idlems, const char* directory,
                                        size_t maxbytes = maxfile, limit kind = limit::logfile);

    // Sends the local file and stores it under `remotename` in the directory (or the current one).
    bool store(const std::string& localpath, std::string_view remotename, const char* directory = nullptr);

    // Logs out and closes both connections (only when logged in).
    void quit();

    // Quits if logged in and clears everything but the port and the abort check.
    void reset();

    // Replies with these codes are never taken as the answer to a command (502 and 530 after
    // each connect).
    std::array<int, 4> ignoredreplies{};
    int lasterror = none;
    // The bound the last list or retrieve stopped at (none when it ended within them).
    limit lastlimit = limit::none;
    bool loggedin = false;
    bool dataopen = false;

    // The server's control port; tests and port-forwarded devices use another than 21.
    uint16_t port = defaultport;
    // How long a login step or a transfer's closing reply may take.
    uint32_t replytimeout = replytimeoutms;
    // Checked while a transfer runs: true ends it as failed (the program stops, the read is
    // cancelled). By default: the program stops.
    std::function<bool()> aborted;

    tcpclient control;
    tcpclient data;

private:
    int readreply(uint32_t timeoutms, std::string* line = nullptr);
    bool command(std::string_view text);
    bool opendata();
    void changedirectory(const char* directory);
    enum class receiveend { closed, idle, toolarge, aborted };
    receiveend receive(uint32_t idlems, size_t maxbytes);
};

}  // namespace velt
