// The stop on Windows: a connected pair of loopback sockets whose receiving end holds one byte
// while the stop is raised. WSAPoll and select take only sockets, so the stop must be one to
// end a socket wait at once.
#include "platform/stopsignal.h"

#include "platform/win32util.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <mutex>

namespace velt::platform {

namespace {

std::atomic<bool> raised {false};
std::atomic<SOCKET> readend {INVALID_SOCKET};
std::atomic<SOCKET> writeend {INVALID_SOCKET};
std::once_flag made;

void makepair() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (listener == INVALID_SOCKET) return;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    SOCKET out = INVALID_SOCKET, in = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        out = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (out != INVALID_SOCKET && ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            in = ::accept(listener, nullptr, nullptr);
    }
    closesocket(listener);
    if (in == INVALID_SOCKET) {
        if (out != INVALID_SOCKET) closesocket(out);
        return;
    }
    u_long one = 1;
    ioctlsocket(in, FIONBIO, &one);
    ioctlsocket(out, FIONBIO, &one);
    BOOL nodelay = TRUE;
    setsockopt(out, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
    readend = in;
    writeend = out;
    if (raised) raisestop();  // raised before the pair existed
}

void drain() {
    const SOCKET s = readend;
    char buf[64];
    if (s != INVALID_SOCKET)
        while (::recv(s, buf, sizeof buf, 0) > 0) {
        }
}

}  // namespace

void raisestop() {
    raised = true;
    const SOCKET s = writeend;
    if (s == INVALID_SOCKET) return;
    // A full socket buffer is raised already.
    const char one = 1;
    ::send(s, &one, 1, 0);
}

void lowerstop() {
    raised = false;
    drain();
}

bool stopraised() { return raised; }

stopwatchhandle stopwatch() {
    std::call_once(made, makepair);
    const SOCKET s = readend;
    return s == INVALID_SOCKET ? nostopwatch : static_cast<int>(s);
}

bool sleepunlessstopped(uint32_t ms) {
    if (raised) return false;
    const int watch = stopwatch();
    if (watch < 0) {
        Sleep(ms);
        return !raised;
    }
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end || raised) break;
        WSAPOLLFD p {};
        p.fd = static_cast<SOCKET>(watch);
        p.events = POLLRDNORM;
        if (WSAPoll(&p, 1, static_cast<INT>(end - now)) > 0) break;
    }
    return !raised;
}

}  // namespace velt::platform
