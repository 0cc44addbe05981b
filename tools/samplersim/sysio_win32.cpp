/*
 * Winsock and console layer under the simulator: nonblocking TCP sockets, a poll over them, a stop
 * flag and local time. start_up has to come first, because it starts Winsock and sets the pointer
 * through which the signal and console handlers raise the flag. listen_tcp opens a listener,
 * accept_tcp takes connections from it, wait tells which of them are ready, and read_some and
 * write_some return a byte count, kAgain or kFailed. The pty calls only report that there is none.
 */
#include "sysio.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <csignal>
#include <cstdio>

namespace samplersim::sysio {

namespace {

volatile bool* g_stop = nullptr;
void on_signal(int) { *g_stop = true; }

// Ctrl-C, a closed console window or the end of the session stop the simulator as SIGTERM does.
BOOL WINAPI on_console_event(DWORD) {
    *g_stop = true;
    return TRUE;
}

std::string socket_error(int code) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0, text,
                   sizeof text, nullptr);
    // When the system has no text for the code, the buffer stays empty and the number is returned
    // instead. The line break that system messages end with is cut so the text fits inside a
    // longer line.
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

void set_nonblocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

// Zero passes through as a count, so a peer's orderly close on recv stays distinct from kAgain,
// which means try later.
long outcome(int n) {
    if (n >= 0) return n;
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR ? kAgain : kFailed;
}

}  // namespace

bool start_up(volatile bool& stop) {
    // Set before the handlers are installed, since they write through it without a null check. The
    // caller's flag must outlive them.
    g_stop = &stop;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "samplersim: Winsock did not start\n");
        return false;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    return true;
}

bool has_pty() { return false; }
bool has_ftp() { return false; }
const char* usage_note() {
    return "\nIn the Windows build the console is reached over TCP only: --pty (the USB console) and\n"
           "--ftp (the FTP server) end with exit code 2, and --demo opens the TCP console alone.\n";
}

Fd listen_tcp(const std::string& host, int port, int& bound_port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNone;
    // No SO_REUSEADDR: on Windows it would share a port in use, and without it a restart
    // already binds the port again while the dropped connections wait out TIME_WAIT.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // A nonzero bound_port wins over port. With port 0 the system picks one, say 50123, which is
    // reported back below; a later call with that value asks for 50123 again.
    a.sin_port = htons(u_short(bound_port ? bound_port : port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        std::fprintf(stderr, "samplersim: bad TCP address %s\n", host.c_str());
        closesocket(s);
        return kNone;
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0) {
        std::fprintf(stderr, "samplersim: cannot listen on %s:%d: %s\n", host.c_str(), port,
                     socket_error(WSAGetLastError()).c_str());
        closesocket(s);
        return kNone;
    }
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    bound_port = ntohs(a.sin_port);
    set_nonblocking(s);
    return Fd(s);
}

Fd accept_tcp(Fd listener) {
    SOCKET s = accept(SOCKET(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNone;
    set_nonblocking(s);
    // Sends small answers at once instead of holding them back to be merged with later data.
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return Fd(s);
}

long read_some(Fd fd, char* buf, size_t size) { return outcome(recv(SOCKET(fd), buf, int(size), 0)); }
long write_some(Fd fd, const char* data, size_t size) { return outcome(send(SOCKET(fd), data, int(size), 0)); }
void close_fd(Fd fd) { closesocket(SOCKET(fd)); }

int wait(std::vector<Watch>& watches, int timeout_ms) {
    // WSAPoll takes no empty list.
    if (watches.empty()) {
        Sleep(DWORD(timeout_ms));
        return 0;
    }
    std::vector<WSAPOLLFD> fds;
    fds.reserve(watches.size());
    for (const Watch& w : watches) fds.push_back({SOCKET(w.fd), short(POLLRDNORM | (w.want_write ? POLLWRNORM : 0)), 0});
    int r = WSAPoll(fds.data(), ULONG(fds.size()), timeout_ms);
    // An interrupted wait looks like a timeout, and the result fields of the watches keep their
    // old values.
    if (r == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? 0 : -1;
    for (size_t i = 0; i < fds.size(); ++i) {
        // An error counts as input so that the next read can fetch it. Write readiness shows up
        // only in any.
        watches[i].input = fds[i].revents & (POLLRDNORM | POLLERR);
        watches[i].hangup = fds[i].revents & POLLHUP;
        watches[i].any = fds[i].revents != 0;
    }
    return r;
}

bool open_pty(const std::string&, Fd&, std::string&) {
    std::fprintf(stderr, "samplersim: the USB console (--pty) is not available in the Windows build\n");
    return false;
}

bool pty_peer_present(Fd) { return false; }

std::tm local_time(std::time_t t) {
    std::tm tm{};
    // The Microsoft argument order, result first.
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace samplersim::sysio
