#pragma once
// The simulator's calls into the operating system: sockets, waiting for them, the
// pseudo-terminal, the local time and the stop signals. sysio_posix.cpp holds them for
// Linux, sysio_win32.cpp for Windows (Winsock; no pseudo-terminal and no FTP server there).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace samplersim::sysio {

// A socket or the pseudo-terminal's master side; kNone when closed.
using Fd = std::intptr_t;
constexpr Fd kNone = -1;

// Sets up what the calls below need and makes SIGINT and SIGTERM (Ctrl-C on Windows) set
// `stop`; false when that fails.
bool start_up(volatile bool& stop);

// Whether this build has the USB console (a pseudo-terminal) and the FTP server (pyftpdlib).
bool has_pty();
bool has_ftp();
// What --help adds about the build's channels; empty on Linux.
const char* usage_note();

// A non-blocking listener on host:port (port 0: any free one), or on bound_port again when that
// is not 0, setting bound_port to the port it got; kNone after printing why not.
Fd listen_tcp(const std::string& host, int port, int& bound_port);
// A waiting connection, non-blocking and without Nagle's delay; kNone when none waits.
Fd accept_tcp(Fd listener);

// Reads or writes what the descriptor takes now: the byte count; 0 from read_some at the end;
// kAgain when it would block, kFailed on an error.
constexpr long kAgain = -1;
constexpr long kFailed = -2;
long read_some(Fd fd, char* buf, size_t size);
long write_some(Fd fd, const char* data, size_t size);
void close_fd(Fd fd);

struct Watch {
    Fd fd = kNone;
    bool want_write = false;
    // Set by wait(): input or an error, the peer hung up, anything at all.
    bool input = false, hangup = false, any = false;
};
// Waits up to timeout_ms for one of the watches (an empty list just waits): the count of
// those that became ready, 0 on timeout or a signal, -1 on an error.
int wait(std::vector<Watch>& watches, int timeout_ms);

// The pseudo-terminal: opens the master side in raw mode, with a symlink at `link` to the
// device side; false after printing why not.
bool open_pty(const std::string& link, Fd& master, std::string& device);
// Whether a client holds the device side open.
bool pty_peer_present(Fd master);

std::tm local_time(std::time_t t);

}  // namespace samplersim::sysio
