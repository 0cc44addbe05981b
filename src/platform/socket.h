// A small TCP socket layer over POSIX sockets for the device link, the FTP client and the
// web server. Sockets are move-only owners of their descriptor (closed by the destructor)
// and non-blocking once connected or accepted; errors are values, nothing throws.
//
//   auto r = velt::platform::tcpconnect("192.168.1.50", 23, 5000);
//   if (!r.sock) log_("connect failed: %s", r.err.text.c_str());
//   auto io = r.sock->sendsome(data);            // io.status, io.bytes
//   velt::platform::pollone(*r.sock, pollread, 10);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stopsignal.h"

namespace velt::platform {

struct neterror {
    int code = 0;      // errno-style code, 0 = none
    std::string text;  // readable message
};

struct ioresult {
    enum status_t { ok, wouldblock, closed, error };
    status_t status = ok;
    size_t bytes = 0;  // bytes moved when ok
    neterror err;      // when error
};

class socket {
public:
    socket() = default;
    explicit socket(int fd) : fd_(fd) {}
    socket(const socket&) = delete;
    socket& operator=(const socket&) = delete;
    socket(socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    socket& operator=(socket&& o) noexcept;
    ~socket() { close(); }

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // Sends as much as the kernel takes now (never blocks, never raises SIGPIPE).
    ioresult sendsome(std::string_view data);
    // Sends everything, waiting up to timeoutms in total for room; false on error or time-out.
    bool sendall(std::string_view data, uint32_t timeoutms, neterror* err = nullptr);
    // Receives what is there now, at most `max` bytes appended to `out`; closed when the peer ended.
    ioresult recvsome(std::string& out, size_t max);

    std::string localaddress() const;  // "127.0.0.1:40123"
    std::string peeraddress() const;   // "127.0.0.1:23"
    std::string peerip() const;        // "127.0.0.1"
    int localport() const;

private:
    int fd_ = -1;
};

struct connectresult {
    std::optional<socket> sock;
    neterror err;
    std::string peerip;  // tcpaccept: the peer's address as peerip() gives it
};

// Connects with a time-out; host is a name or a dotted address. With bindip the local side
// is bound to that address first (tests use 127.0.0.2 to appear as a remote client). A raised
// stop (stopsignal.h) on `watch` ends the wait for the connect as a failure.
connectresult tcpconnect(const std::string& host, int port, uint32_t timeoutms, const std::string& bindip = "",
                         stopwatchhandle watch = nostopwatch);

// Listens on port (0 = any free port, read it back with localport()); bindip "" = all interfaces.
connectresult tcplisten(int port, const std::string& bindip = "", int backlog = 64);

// Takes one waiting connection from a listening socket; sock empty (no error) when none waits.
connectresult tcpaccept(const socket& listener);

enum pollflags : short { pollread = 1, pollwrite = 2 };

struct pollitem {
    const socket* sock = nullptr;
    short want = pollread;  // pollflags
    short ready = 0;        // filled in: pollflags, plus pollhangup / pollerror
};
constexpr short pollhangup = 4;
constexpr short pollerror = 8;

// Waits up to timeoutms (0 = just look) until one of the sockets is ready; returns how many
// are ready, 0 on time-out or when the stop on `watch` is raised, -1 on error.
int pollsockets(std::vector<pollitem>& items, int timeoutms, stopwatchhandle watch = nostopwatch);
// One socket: true when ready for `want` (or hung up / failed, so the next call tells why).
bool pollone(const socket& s, short want, int timeoutms, stopwatchhandle watch = nostopwatch);

neterror lastneterror();

// Whether a failed send means the peer is gone (reset, aborted, shut down, not connected).
bool connectionlost(const neterror& e);

}  // namespace velt::platform
