// The socket layer on Winsock 2. Socket handles are kept in the int of the socket class (Winsock
// handles are small kernel handles). Error codes are turned into the errno-style codes that the
// callers compare with.
#include "platform/socket.h"

#include "platform/sockaddr.h"

#include "platform/system.h"
#include "platform/win32util.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <mutex>

namespace velt::platform {

namespace {

// Starts Winsock on first use. The static makes this happen once even with several threads
// calling, and a failed start is remembered and not tried again. tcpconnect() and tcplisten() ask
// here before they make a socket.
bool winsockready() {
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

// The code is translated to errno style for comparing, while the text is made from the Winsock
// code itself.
neterror errorof(int wsacode) {
    return neterror {win32::errnoof(static_cast<DWORD>(wsacode)), win32::errortext(static_cast<DWORD>(wsacode))};
}
// Has to run directly after the failed call, because another Winsock call, such as the closesocket
// in a destructor, can replace the thread's last code.
neterror lasterror() { return errorof(WSAGetLastError()); }

// An empty socket's -1 widens to INVALID_SOCKET, so Winsock refuses it instead of acting on some
// other handle.
SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }

int fdof(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

void setnonblocking(SOCKET s) {
    u_long one = 1;
    ioctlsocket(s, FIONBIO, &one);
}

// Takes IPv4 addresses in dotted form only; port 0 lets the system choose. On failure err is
// filled in and the socket stays open for its owner to close.
bool bindto(SOCKET s, const std::string& ip, int port, neterror& err) {
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (ip.empty()) {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        err = neterror {EINVAL, "bad address " + ip};
        return false;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        err = lasterror();
        return false;
    }
    return true;
}

// A failed send or receive: wait, the peer gone, or an error.
ioresult failure(int wsacode) {
    ioresult r;
    if (wsacode == WSAEWOULDBLOCK) {
        r.status = ioresult::wouldblock;
    } else if (wsacode == WSAECONNRESET || wsacode == WSAECONNABORTED || wsacode == WSAESHUTDOWN) {
        // Leaves err empty, as the status says enough; sendall() puts in its own code and text for
        // this case.
        r.status = ioresult::closed;
    } else {
        r.status = ioresult::error;
        r.err = errorof(wsacode);
    }
    return r;
}

}  // namespace

void socket::close() {
    if (fd_ >= 0) {
        ::closesocket(sock(fd_));
        // Marks the object empty, so that the destructor or a second close() does not close a
        // handle value that may be in use again.
        fd_ = -1;
    }
}

ioresult socket::sendsome(std::string_view data) {
    ioresult r;
    if (fd_ < 0) {
        r.status = ioresult::error;
        r.err = neterror {EBADF, "no socket"};
        return r;
    }
    if (data.empty()) return r;
    // Winsock takes the length as an int, so one call offers at most 1 GiB. With 3 GiB of data
    // r.bytes is 1 GiB or less, and the caller sends the rest in further calls.
    const int n = ::send(sock(fd_), data.data(), static_cast<int>(std::min<size_t>(data.size(), 1u << 30)), 0);
    if (n >= 0) {
        r.bytes = static_cast<size_t>(n);
        return r;
    }
    return failure(WSAGetLastError());
}

ioresult socket::recvsome(std::string& out, size_t max) {
    ioresult r;
    if (fd_ < 0) {
        r.status = ioresult::error;
        r.err = neterror {EBADF, "no socket"};
        return r;
    }
    size_t old = out.size();
    // recv writes straight into the string, so it is grown first and cut back afterwards, to the
    // old size plus what arrived or, on an end or error, to the old size.
    out.resize(old + max);
    const int n = ::recv(sock(fd_), out.data() + old, static_cast<int>(std::min<size_t>(max, 1u << 30)), 0);
    if (n > 0) {
        out.resize(old + static_cast<size_t>(n));
        r.bytes = static_cast<size_t>(n);
        return r;
    }
    out.resize(old);
    if (n == 0) {
        // A request for 0 bytes also returns 0, and that must not be taken for the peer's end of
        // the connection.
        r.status = max == 0 ? ioresult::ok : ioresult::closed;
        return r;
    }
    return failure(WSAGetLastError());
}

// Tries the resolved IPv4 addresses in order, each with a fresh socket, until one connects. A
// failed address leaves its error in res.err and the loop moves on, so the caller sees the last
// error if none works. A raised stop ends the loop at once.
connectresult tcpconnect(const std::string& host, int port, uint32_t timeoutms, const std::string& bindip,
                         stopwatchhandle watch) {
    connectresult res;
    if (!winsockready()) {
        res.err = neterror {ENETDOWN, "no Winsock"};
        return res;
    }
    if (port <= 0 || port > 65535) {
        res.err = neterror {EINVAL, "bad port " + std::to_string(port)};
        return res;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (gai != 0 || !list) {
        res.err = neterror {EHOSTUNREACH, "cannot resolve " + host + ": " + win32::errortext(static_cast<DWORD>(gai))};
        return res;
    }
    // Starts after the name lookup, so the time spent in getaddrinfo is not counted, and is shared
    // by all addresses instead of starting anew for each.
    const uint64_t deadline = tickms() + timeoutms;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const SOCKET s = WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            res.err = lasterror();
            continue;
        }
        // Owns the handle from here on, so each continue or break below closes it; only the move
        // into res.sock keeps it open.
        socket owner(fdof(s));
        if (!bindip.empty() && !bindto(s, bindip, 0, res.err)) continue;
        // Set before connect, which then returns at once with WSAEWOULDBLOCK and leaves the
        // waiting to select, where the deadline and the stop apply.
        setnonblocking(s);
        BOOL one = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        if (::connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                res.err = lasterror();
                continue;
            }
            // select, not WSAPoll: only select reports a refused connect (in the except set).
            const uint64_t now = tickms();
            // Unsigned subtraction would wrap after the deadline; with 0, select only looks at the
            // present state.
            const uint64_t wait = now < deadline ? deadline - now : 0;
            fd_set writable, failed, stop;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_ZERO(&stop);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            if (watch >= 0) FD_SET(sock(watch), &stop);
            // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
            timeval tv {static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};
            const int pr = ::select(0, &stop, &writable, &failed, &tv);
            // Counts as stopped only if the connect itself has no result yet; when both are ready,
            // the outcome of the connect wins.
            if (pr > 0 && watch >= 0 && FD_ISSET(sock(watch), &stop) && !FD_ISSET(s, &writable) &&
                !FD_ISSET(s, &failed)) {
                res.err = neterror {ECANCELED, "connect stopped"};
                break;
            }
            if (pr <= 0) {
                res.err = neterror {ETIMEDOUT, "connect timed out"};
                continue;
            }
            int soerr = 0;
            int len = sizeof soerr;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &len);
            // Either sign is enough for a failure. If the except set fired but SO_ERROR gives 0, a
            // refused connect is reported, so that the error never carries code 0.
            if (FD_ISSET(s, &failed) || soerr != 0) {
                res.err = errorof(soerr ? soerr : WSAECONNREFUSED);
                continue;
            }
        }
        res.sock = std::move(owner);
        // Drops the error of an address tried before, so that a success carries none.
        res.err = {};
        break;
    }
    freeaddrinfo(list);
    return res;
}

connectresult tcplisten(int port, const std::string& bindip, int backlog) {
    connectresult res;
    if (!winsockready()) {
        res.err = neterror {ENETDOWN, "no Winsock"};
        return res;
    }
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        res.err = lasterror();
        return res;
    }
    socket owner(fdof(s));
    // Not SO_REUSEADDR: on Windows it lets a second listener take a port in use, and the
    // server finds its port by trying one after the other.
    BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    if (!bindto(s, bindip, port, res.err)) return res;
    if (::listen(s, backlog) != 0) {
        res.err = lasterror();
        return res;
    }
    // Lets tcpaccept() return at once when no connection is waiting.
    setnonblocking(s);
    res.sock = std::move(owner);
    return res;
}

connectresult tcpaccept(const socket& listener) {
    connectresult res;
    sockaddr_storage ss {};
    int len = sizeof ss;
    const SOCKET s = ::accept(sock(listener.fd()), reinterpret_cast<sockaddr*>(&ss), &len);
    if (s == INVALID_SOCKET) {
        // WSAEWOULDBLOCK only means that nobody is waiting, so sock stays empty and no error is
        // set.
        if (WSAGetLastError() != WSAEWOULDBLOCK) res.err = lasterror();
        return res;
    }
    // accept has no flag for this, unlike WSASocketW above, so the handle is kept from child
    // processes afterwards; an inherited copy would hold the connection open after close().
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    setnonblocking(s);
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    res.sock = socket(fdof(s));
    res.peerip = addresstext(ss, false);
    return res;
}

int pollsockets(std::vector<pollitem>& items, int timeoutms, stopwatchhandle watch) {
    // Only valid sockets go into the array (WSAPoll refuses others); where[i] is item i's place.
    std::vector<WSAPOLLFD> fds;
    std::vector<int> where(items.size(), -1);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].ready = 0;
        // A skipped item keeps place -1 and ready 0, so the loop at the end passes over it.
        if (!items[i].sock || !items[i].sock->valid()) continue;
        WSAPOLLFD p {};
        p.fd = sock(items[i].sock->fd());
        p.events = static_cast<SHORT>(((items[i].want & pollread) ? POLLRDNORM : 0) |
                                      ((items[i].want & pollwrite) ? POLLWRNORM : 0));
        where[i] = static_cast<int>(fds.size());
        fds.push_back(p);
    }
    const bool watching = watch >= 0;
    // The stop goes in last, so fds.back() finds it and the places in where[] stay valid. With an
    // invalid item 0, a valid item 1 and a watch, where is {-1, 0} and the stop is fds[1].
    if (watching) {
        WSAPOLLFD p {};
        p.fd = sock(watch);
        p.events = POLLRDNORM;
        fds.push_back(p);
    }
    // WSAPoll fails on an empty array, so the time-out is slept through here.
    if (fds.empty()) {
        if (timeoutms > 0) Sleep(static_cast<DWORD>(timeoutms));
        return 0;
    }
    int rc = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutms < 0 ? -1 : timeoutms);
    if (rc <= 0) return rc < 0 ? -1 : 0;
    if (watching && fds.back().revents) --rc;  // the stop: no socket of the caller's
    for (size_t i = 0; i < items.size(); ++i) {
        if (where[i] < 0) continue;
        // Looks the result up by place, as positions in fds and items differ once an item has been
        // skipped.
        const SHORT got = fds[static_cast<size_t>(where[i])].revents;
        short r = 0;
        if (got & POLLRDNORM) r |= pollread;
        if (got & POLLWRNORM) r |= pollwrite;
        if (got & POLLHUP) r |= pollhangup;
        if (got & (POLLERR | POLLNVAL)) r |= pollerror;
        items[i].ready = r;
    }
    return rc;
}

neterror lastneterror() { return lasterror(); }

// Compares errno codes as errorof() produces them, so raw Winsock numbers do not match here.
bool connectionlost(const neterror& e) {
    return e.code == ECONNABORTED || e.code == ECONNRESET || e.code == ENOTCONN || e.code == EPIPE;
}

}  // namespace velt::platform
