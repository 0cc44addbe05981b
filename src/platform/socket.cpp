// The parts of the socket layer that are the same on every system.
#include "platform/socket.h"

#include <cerrno>

#include "platform/sockaddr.h"
#include "platform/system.h"

namespace velt::platform {

std::string addresstext(const sockaddr_storage& ss, bool withport) {
    // Sized for the longest IPv6 text with its terminator, which also fits IPv4, and zeroed so
    // that a failed inet_ntop leaves an empty string.
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    } else {
        return {};
    }
    return withport ? std::string(host) + ":" + std::to_string(port) : std::string(host);
}

std::string socket::localaddress() const {
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return addresstext(ss, true);
}

std::string socket::peeraddress() const {
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return addresstext(ss, true);
}

std::string socket::peerip() const {
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return addresstext(ss, false);
}

// Asks the system instead of remembering the requested port, so after tcplisten(0) it gives the
// port really chosen; -1 without a socket, when the query fails or for a family that is not IP.
int socket::localport() const {
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return -1;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return -1;
}

socket& socket::operator=(socket&& o) noexcept {
    if (this != &o) {
        // The descriptor held so far would leak if it were not closed before being overwritten.
        // Setting the other side to -1 leaves a single owner, and the self check keeps a move onto
        // itself from closing the descriptor.
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

// Repeats sendsome() and cuts what each call took off the front of the view, so after a failure
// part of the data may already be sent. An empty view succeeds without touching the socket.
bool socket::sendall(std::string_view data, uint32_t timeoutms, neterror* err) {
    uint64_t deadline = tickms() + timeoutms;
    while (!data.empty()) {
        ioresult r = sendsome(data);
        if (r.status == ioresult::ok) {
            data.remove_prefix(r.bytes);
            continue;
        }
        if (r.status != ioresult::wouldblock) {
            // sendsome() leaves err empty for closed, so the code and text are supplied here.
            if (err) *err = r.status == ioresult::closed ? neterror {EPIPE, "connection closed"} : r.err;
            return false;
        }
        uint64_t now = tickms();
        if (now >= deadline) {
            if (err) *err = neterror {ETIMEDOUT, "send timed out"};
            return false;
        }
        // The result is not needed, because the next sendsome() and deadline check sort out what
        // happened. With a time-out of 5000 ms and 1200 ms gone, this waits at most 3800 ms.
        pollone(*this, pollwrite, static_cast<int>(deadline - now));
    }
    return true;
}

bool pollone(const socket& s, short want, int timeoutms, stopwatchhandle watch) {
    std::vector<pollitem> items {pollitem {&s, want, 0}};
    return pollsockets(items, timeoutms, watch) > 0;
}

}  // namespace velt::platform
