// A console peer that misbehaves the way a faulty or hostile device does, on a free loopback
// port, for the tests of the device link's bounds and of its stop (and the benches of them):
//
//   silent       accepts every session and never answers
//   junklines    streams short lines without a recognisable text, never answers
//   endlessline  streams one line that never ends
//   drops        drops every session as soon as the client sends something
//
// One session at a time, as the console has: a new one replaces the one before. With a byte
// bound, a streaming session is closed once it has sent that much (for benches of builds that
// would otherwise take it all).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "integration/device/peers.h"

namespace velt::testpeers {

class hostileconsole {
public:
    enum class kind { silent, junklines, endlessline, drops };

    explicit hostileconsole(kind k, long bound = 0) : kind_(k), bound_(bound) {
        listen_ = listenloopback(port_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~hostileconsole() {
        stop_ = true;
        thread_.join();
        if (client_ >= 0) ::close(client_);
        ::close(listen_);
    }
    hostileconsole(const hostileconsole&) = delete;
    hostileconsole& operator=(const hostileconsole&) = delete;

    int port() const { return port_; }
    std::string hostport() const { return "127.0.0.1:" + std::to_string(port_); }
    // Sessions accepted so far.
    int sessions() const { return sessions_; }
    // Bytes the clients sent, all sessions together, and what this peer sent them.
    long received() const { return received_; }
    long sent() const { return sent_; }

private:
    void serve() {
        const std::string junk = "#+#+ 0815 ~~~~ .... ----\r\n";
        const std::string endless(65536, 'x');
        std::string out;
        char buf[65536];
        while (!stop_) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {client_, short(POLLIN | (out.empty() ? 0 : POLLOUT)), 0}};
            if (::poll(p, client_ >= 0 ? 2 : 1, 20) < 0) continue;
            if (p[0].revents & POLLIN) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    if (client_ >= 0) ::close(client_);
                    client_ = fd;
                    ++sessions_;
                    sessionsent_ = 0;
                    out.clear();
                    continue;
                }
            }
            if (client_ < 0) continue;
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) received_ += n;
                if (n == 0 || (n > 0 && kind_ == kind::drops)) {
                    ::close(client_);
                    client_ = -1;
                    continue;
                }
            }
            if (kind_ == kind::junklines && out.size() < 4096) out += junk;
            if (kind_ == kind::endlessline && out.empty()) out = endless;
            if (!out.empty()) {
                const ssize_t n = ::send(client_, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    out.erase(0, size_t(n));
                    sessionsent_ += n;
                    sent_ += n;
                }
                if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (bound_ && sessionsent_ >= bound_)) {
                    ::close(client_);
                    client_ = -1;
                }
            }
        }
    }

    kind kind_;
    long bound_ = 0, sessionsent_ = 0;
    int listen_ = -1, client_ = -1, port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<int> sessions_ {0};
    std::atomic<long> received_ {0};
    std::atomic<long> sent_ {0};
    std::thread thread_;
};

}  // namespace velt::testpeers
