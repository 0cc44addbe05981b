// Real peers for the transport tests: a one-client TCP server on a free loopback port and a
// pseudo-terminal whose slave side the serial port opens.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <string>

namespace velt::testpeers {

// A listening socket on a free port of 127.0.0.1; its port in `port`.
inline int listenloopback(int& port, int backlog = 4) {
    // Close-on-exec keeps a program started by the test from inheriting the listener and holding
    // the port open after it is closed here.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroing leaves sin_port at 0, which makes bind pick a free port; getsockname then reads back
    // the one chosen.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    ::listen(fd, backlog);
    return fd;
}

// Listens from construction on, so a client's connect can complete through the backlog before
// accept() is called. One client is held at a time, and client_ is -1 while there is none.
class tcpserver {
public:
    tcpserver() { listen_ = listenloopback(port_); }
    ~tcpserver() {
        closeclient();
        ::close(listen_);
    }
    int port() const { return port_; }
    bool accept(int ms = 5000) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        client_ = ::accept(listen_, nullptr, nullptr);
        return client_ >= 0;
    }
    void send(const std::string& s) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the test process.
        if (::send(client_, s.data(), s.size(), MSG_NOSIGNAL) < 0) closeclient();
    }
    // A hang-up shows here only after send() or receive() has run into it.
    bool connected() const { return client_ >= 0; }
    // Everything the client sent within `ms`.
    std::string receive(int ms = 300) {
        std::string out;
        char buf[4096];
        pollfd p{client_, POLLIN, 0};
        while (client_ >= 0 && ::poll(&p, 1, ms) > 0) {
            ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n <= 0) {
                closeclient();
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
            // `ms` bounds only the wait for the first bytes; after that, 50 ms of quiet ends the
            // call, so steady traffic can keep it going longer.
            ms = 50;
        }
        return out;
    }
    void closeclient() {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }

private:
    int listen_ = -1, client_ = -1, port_ = 0;
};

class pty {
public:
    pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        // ptsname may return a static buffer that a later call overwrites, so the path is copied
        // into the string. The slave can be opened only after grantpt and unlockpt.
        slave_ = ::ptsname(master_);
    }
    ~pty() { closemaster(); }
    const std::string& slavepath() const { return slave_; }
    void send(const std::string& s) { (void)!::write(master_, s.data(), s.size()); }
    std::string receive(int ms = 300) {
        std::string out;
        char buf[4096];
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            // On Linux the master's read fails with EIO once the last slave descriptor is closed;
            // what was read before is still returned.
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            ms = 50;
        }
        return out;
    }
    void closemaster() {
        if (master_ >= 0) ::close(master_);
        // The -1 lets the destructor run after an explicit close without closing a reused
        // descriptor.
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace velt::testpeers
