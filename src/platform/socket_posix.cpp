/*
 * Carries TCP over POSIX descriptors: it opens connections and listeners, accepts, moves bytes and
 * waits with poll. tcpconnect() and tcplisten() hand a new descriptor to a socket object at once,
 * so that early exits close it, and return it in a connectresult; a listener then goes to
 * tcpaccept(). As the descriptors are set non-blocking, sendsome() and recvsome() report
 * wouldblock instead of waiting, and the caller waits in pollsockets() before trying again.
 * Failures come back as an errno code with its text.
 */
#include "platform/socket.h"

#include "platform/sockaddr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace velt::platform {

namespace {

neterror errorof(int code) { return neterror {code, std::strerror(code)}; }

// Reads the flags first and adds O_NONBLOCK to them, since F_SETFL replaces the whole set.
bool setnonblocking(int fd) {
    int fl = fcntl(fd, F_GETFL, 0);
    return fl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Takes IPv4 addresses in dotted form only; port 0 lets the system choose. On failure err is
// filled in and the descriptor stays open for its owner to close.
bool bindto(int fd, const std::string& ip, int port, neterror& err) {
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (ip.empty()) {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        err = neterror {EINVAL, "bad address " + ip};
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        err = errorof(errno);
        return false;
    }
    return true;
}

}  // namespace

void socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the object empty, so a later close() or the destructor does not close a number the
        // system may have given to another file by then.
        fd_ = -1;
    }
}

ioresult socket::sendsome(std::string_view data) {
    ioresult r;
    if (fd_ < 0) {
        r.status = ioresult::error;
        r.err = errorof(EBADF);
        return r;
    }
    if (data.empty()) return r;
    for (;;) {
        // MSG_NOSIGNAL turns a lost peer into EPIPE; without it SIGPIPE would end the process by
        // default. The count may be less than data.size(), and the caller has to send the rest.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            r.bytes = static_cast<size_t>(n);
            return r;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            r.status = ioresult::wouldblock;
        } else if (errno == EPIPE || errno == ECONNRESET) {
            r.status = ioresult::closed;
        } else {
            r.status = ioresult::error;
            r.err = errorof(errno);
        }
        return r;
    }
}

ioresult socket::recvsome(std::string& out, size_t max) {
    ioresult r;
    if (fd_ < 0) {
        r.status = ioresult::error;
        r.err = errorof(EBADF);
        return r;
    }
    size_t old = out.size();
    // recv writes straight into the string, so it is grown by max first and cut back to what
    // arrived. With 10 bytes held, max 4096 and 100 received, the size goes 10, 4106, 110.
    out.resize(old + max);
    for (;;) {
        ssize_t n = ::recv(fd_, out.data() + old, max, 0);
        if (n > 0) {
            out.resize(old + static_cast<size_t>(n));
            r.bytes = static_cast<size_t>(n);
            return r;
        }
        out.resize(old);
        if (n == 0) {
            // recv also returns 0 when asked for 0 bytes, which says nothing about the peer, so
            // only a real request counts as the end.
            r.status = max == 0 ? ioresult::ok : ioresult::closed;
            return r;
        }
        if (errno == EINTR) {
            // The string was cut back above, so the room has to be made again before the retry
            // writes into it.
            out.resize(old + max);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            r.status = ioresult::wouldblock;
        } else if (errno == ECONNRESET) {
            r.status = ioresult::closed;
        } else {
            r.status = ioresult::error;
            r.err = errorof(errno);
        }
        return r;
    }
}

// Tries the resolved IPv4 addresses in order until one connects. An address that fails leaves its
// error in res.err and the loop goes on, so after a complete failure the caller sees the last
// error.
connectresult tcpconnect(const std::string& host, int port, uint32_t timeoutms, const std::string& bindip,
                         stopwatchhandle watch) {
    connectresult res;
    if (port <= 0 || port > 65535) {
        res.err = neterror {EINVAL, "bad port " + std::to_string(port)};
        return res;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (gai != 0 || !list) {
        res.err = neterror {EHOSTUNREACH, std::string("cannot resolve ") + host + ": " + gai_strerror(gai)};
        return res;
    }
    // One deadline covers all addresses together. It starts after getaddrinfo, so the time the
    // name lookup takes is not part of timeoutms.
    uint64_t deadline = tickms() + timeoutms;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            res.err = errorof(errno);
            continue;
        }
        socket s(fd);
        if (!bindip.empty() && !bindto(fd, bindip, 0, res.err)) continue;
        // Has to come before connect, which would otherwise block for as long as the system likes
        // and ignore both the deadline and the stop.
        setnonblocking(fd);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno != EINPROGRESS) {
            res.err = errorof(errno);
            continue;
        }
        if (rc != 0) {
            uint64_t now = tickms();
            // The subtraction is unsigned and would wrap once the deadline has passed; 0 still
            // lets poll take a quick look.
            int wait = now < deadline ? static_cast<int>(deadline - now) : 0;
            pollfd p[2] = {{fd, POLLOUT, 0}, {watch, POLLIN, 0}};
            int pr;
            do {
                pr = ::poll(p, watch >= 0 ? 2 : 1, wait);
            } while (pr < 0 && errno == EINTR);
            // Something fired but not the connecting socket, so it was the stop. If both fired,
            // the connect result counts. The break skips the remaining addresses, where a time-out
            // moves on to the next.
            if (pr > 0 && p[0].revents == 0) {
                res.err = neterror {ECANCELED, "connect stopped"};
                break;
            }
            if (pr <= 0) {
                res.err = neterror {ETIMEDOUT, "connect timed out"};
                continue;
            }
            int soerr = 0;
            socklen_t len = sizeof soerr;
            // Writable only means that the connect has finished; SO_ERROR tells whether it
            // succeeded.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
            if (soerr != 0) {
                res.err = errorof(soerr);
                continue;
            }
        }
        res.sock = std::move(s);
        // Clears the error an earlier address may have left, so that a success carries none.
        res.err = {};
        break;
    }
    freeaddrinfo(list);
    return res;
}

connectresult tcplisten(int port, const std::string& bindip, int backlog) {
    connectresult res;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        res.err = errorof(errno);
        return res;
    }
    socket s(fd);
    int one = 1;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!bindto(fd, bindip, port, res.err)) return res;
    if (::listen(fd, backlog) != 0) {
        res.err = errorof(errno);
        return res;
    }
    setnonblocking(fd);
    res.sock = std::move(s);
    return res;
}

connectresult tcpaccept(const socket& listener) {
    connectresult res;
    for (;;) {
        sockaddr_storage ss {};
        socklen_t len = sizeof ss;
        // accept4 sets both flags as the descriptor is created, so a program started by another
        // thread at that moment cannot inherit it.
        int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            res.sock = socket(fd);
            res.peerip = addresstext(ss, false);
            return res;
        }
        if (errno == EINTR) continue;
        // EAGAIN means that no connection is waiting, which is reported as an empty sock without
        // an error.
        if (errno != EAGAIN && errno != EWOULDBLOCK) res.err = errorof(errno);
        return res;
    }
}

int pollsockets(std::vector<pollitem>& items, int timeoutms, stopwatchhandle watch) {
    std::vector<pollfd> fds(items.size() + (watch >= 0 ? 1 : 0));
    for (size_t i = 0; i < items.size(); ++i) {
        // poll skips negative descriptors and reports nothing for them, so entry i keeps belonging
        // to item i even when an item has no usable socket.
        fds[i].fd = items[i].sock && items[i].sock->valid() ? items[i].sock->fd() : -1;
        fds[i].events = static_cast<short>(((items[i].want & pollread) ? POLLIN : 0) |
                                           ((items[i].want & pollwrite) ? POLLOUT : 0));
        items[i].ready = 0;
    }
    if (watch >= 0) fds.back() = pollfd {watch, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(fds.data(), fds.size(), timeoutms < 0 ? -1 : timeoutms);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return rc;
    // With two sockets and the stop ready, poll returns 3 and the caller gets 2; with the stop
    // alone it gets 0, the same as a time-out.
    if (watch >= 0 && fds.back().revents) --rc;  // the stop: no socket of the caller's
    for (size_t i = 0; i < items.size(); ++i) {
        short r = 0;
        if (fds[i].revents & POLLIN) r |= pollread;
        if (fds[i].revents & POLLOUT) r |= pollwrite;
        if (fds[i].revents & POLLHUP) r |= pollhangup;
        // A descriptor that is not open gives POLLNVAL and is reported as an error, so the
        // caller's next call on it shows the reason.
        if (fds[i].revents & (POLLERR | POLLNVAL)) r |= pollerror;
        items[i].ready = r;
    }
    return rc;
}

neterror lastneterror() { return errorof(errno); }

bool connectionlost(const neterror& e) {
    return e.code == ECONNABORTED || e.code == ECONNRESET || e.code == ENOTCONN || e.code == EPIPE ||
           e.code == ESHUTDOWN;
}

}  // namespace velt::platform
