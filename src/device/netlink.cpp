// TEMPORARY: direct POSIX calls until the platform socket layer is on main.
#include "device/netlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace velt::net {

// Takes the first IPv4 result; out is untouched on failure.
bool resolve(const std::string& host, resolved& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    // The address is stored in network byte order, so reading it bytewise gives the dotted order
    // on any processor.
    const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
    char ip[32];
    std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    out.ip = ip;
    // Copied into a string because ai_canonname belongs to the list freed below.
    out.canonical = res->ai_canonname ? res->ai_canonname : host;
    ::freeaddrinfo(res);
    return true;
}

int connect(const resolved& addr, unsigned port, int& error) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = kerrsocket;
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, addr.ip.c_str(), &sa.sin_addr);
    // The socket is still blocking here, so the call returns with the connection made or failed;
    // non-blocking mode is set afterwards.
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved first, because close may change errno.
        error = errno;
        ::close(s);
        return -1;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    return s;
}

void close(int s) { ::close(s); }

long send(int s, const void* data, std::size_t len, int& error) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE. Fewer
    // than len bytes may be taken, so the caller must send the rest.
    ssize_t n = ::send(s, data, len, MSG_NOSIGNAL);
    if (n > 0) return n;
    error = (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ? kerrwouldblock : errno;
    return n;
}

// Returns -1 for "nothing now, try again" and 0 for the end of the connection, whether closed by
// the peer or broken by an error.
long receive(int s, void* buf, std::size_t cap) {
    ssize_t n = ::recv(s, buf, cap, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
    if (n < 0) return 0;
    return n;
}

bool isconnectionlost(int error) {
    return error == ECONNABORTED || error == ECONNRESET || error == ENOTCONN || error == EPIPE ||
           error == ESHUTDOWN;
}

bool waitreadable(int s, int ms) {
    pollfd p{s, POLLIN, 0};
    // Hang-up and error events also count as readable, and the next receive reports them. A
    // timeout or a failed poll gives false; a negative ms waits without limit.
    return ::poll(&p, 1, ms) > 0;
}

bool waitwritable(int s, int ms) {
    pollfd p{s, POLLOUT, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace velt::net
