/*
 * Linux side of the system calls: signals, TCP sockets, polling and the pseudo-terminal.
 * Descriptors are made non-blocking here, and results are reduced to a count, kAgain or kFailed,
 * so that a single-threaded caller can go through them without getting stuck. wait() reports
 * readiness, and the caller then reads or writes until kAgain.
 */
#include "sysio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace samplersim::sysio {

namespace {

// Set before the handlers are installed, since on_signal() dereferences it unchecked. The flag it
// points to must outlive them.
volatile bool* g_stop = nullptr;
void on_signal(int) { *g_stop = true; }

bool make_parents(const std::string& path) {
    // Creates a folder at each slash but a leading one: for /tmp/a/b that is /tmp and /tmp/a,
    // never b itself. Existing folders are fine.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

long outcome(ssize_t n) {
    if (n >= 0) return long(n);
    // An interrupted call counts as kAgain, so a signal does not cost a client its connection.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kAgain : kFailed;
}

}  // namespace

bool start_up(volatile bool& stop) {
    g_stop = &stop;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a connection the peer has closed would otherwise kill the process; now the write
    // fails and returns kFailed.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool has_pty() { return true; }
bool has_ftp() { return true; }
const char* usage_note() { return ""; }

Fd listen_tcp(const std::string& host, int port, int& bound_port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNone;
    int one = 1;
    // Lets a restart bind the same port while old connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(bound_port ? bound_port : port));
    // Takes numeric IPv4 addresses only; a name such as localhost is refused.
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        std::fprintf(stderr, "samplersim: bad TCP address %s\n", host.c_str());
        close(fd);
        return kNone;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        std::fprintf(stderr, "samplersim: cannot listen on %s:%d: %s\n", host.c_str(), port, std::strerror(errno));
        close(fd);
        return kNone;
    }
    socklen_t len = sizeof a;
    // Reads back the port, which the system picks when 0 was asked for.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound_port = ntohs(a.sin_port);
    // Callers accept until none is left, and a blocking listener would hang them on the last try.
    set_nonblocking(fd);
    return fd;
}

Fd accept_tcp(Fd listener) {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // requested here.
    int fd = accept4(int(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return kNone;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

long read_some(Fd fd, char* buf, size_t size) { return outcome(::read(int(fd), buf, size)); }
long write_some(Fd fd, const char* data, size_t size) { return outcome(::write(int(fd), data, size)); }
void close_fd(Fd fd) { close(int(fd)); }

int wait(std::vector<Watch>& watches, int timeout_ms) {
    std::vector<pollfd> fds;
    fds.reserve(watches.size());
    for (const Watch& w : watches) fds.push_back({int(w.fd), short(POLLIN | (w.want_write ? POLLOUT : 0)), 0});
    int r = poll(fds.data(), nfds_t(fds.size()), timeout_ms);
    // A signal looks like a timeout, which lets the caller check its stop flag at once.
    if (r < 0) return errno == EINTR ? 0 : -1;
    for (size_t i = 0; i < fds.size(); ++i) {
        // Errors count as input so that the caller reads and gets the failure.
        watches[i].input = fds[i].revents & (POLLIN | POLLERR);
        watches[i].hangup = fds[i].revents & POLLHUP;
        watches[i].any = fds[i].revents != 0;
    }
    return r;
}

bool open_pty(const std::string& link, Fd& master, std::string& device) {
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        std::fprintf(stderr, "samplersim: no pseudo-terminal: %s\n", std::strerror(errno));
        if (m >= 0) close(m);
        return false;
    }
    device = ptsname(m);
    // Raw mode on the device side, so that nothing is echoed or translated before a
    // client sets its own line settings. The settings stay while the master is open.
    int s = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (s >= 0) {
        termios t{};
        tcgetattr(s, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(s, TCSANOW, &t);
        // This open and close also matters for pty_peer_present(): on Linux the master reports a
        // hang-up only after the device side has been opened and closed once.
        close(s);
    }
    set_nonblocking(m);
    if (!make_parents(link)) {
        std::fprintf(stderr, "samplersim: cannot create the folder of %s\n", link.c_str());
        close(m);
        return false;
    }
    // A link left by an earlier run would make symlink() fail; a missing one is no error.
    unlink(link.c_str());
    if (symlink(device.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "samplersim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
        close(m);
        return false;
    }
    // Set only on success, so after a failure the caller's descriptor is unchanged.
    master = m;
    return true;
}

bool pty_peer_present(Fd master) {
    pollfd p{int(master), POLLIN, 0};
    // A timeout of 0 makes this a check without waiting.
    poll(&p, 1, 0);
    return !(p.revents & POLLHUP);
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace samplersim::sysio
