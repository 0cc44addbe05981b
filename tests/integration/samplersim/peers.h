#pragma once
// Minimal console clients for the simulator's tests: a TCP socket and a serial
// (pseudo-terminal) port, both read until an expected text arrives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace simtest {

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    ~Stream() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& s) const {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::write(fd_, s.data() + off, s.size() - off);
            if (n <= 0) return;
            off += size_t(n);
        }
    }
    // Collects input until `want` has arrived (returns everything collected so far,
    // from the last clear) or the time is up (returns what came, without it).
    bool wait_for(const std::string& want, int timeout_ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (buf.find(want) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!pump(int(left.count()))) return buf.find(want) != std::string::npos;
        }
        return true;
    }
    // Like wait_for, for `then` after the first `first` (a closing tag after a binary payload).
    bool wait_for_after(const std::string& first, const std::string& then, int timeout_ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        auto found = [&] {
            size_t at = buf.find(first);
            return at != std::string::npos && buf.find(then, at + first.size()) != std::string::npos;
        };
        while (!found()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(int(left.count()))) return found();
        }
        return true;
    }
    // Reads whatever arrives within the time.
    void drain(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(int(left.count()))) return;
        }
    }
    bool closed_by_peer() const { return eof_; }
    std::string buf;

protected:
    // false on end of stream
    bool pump(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char tmp[65536];
        ssize_t n = ::read(fd_, tmp, sizeof tmp);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buf.append(tmp, size_t(n));
        return true;
    }
    int fd_ = -1;
    bool eof_ = false;
};

class TcpStream : public Stream {
public:
    TcpStream(const std::string& host, int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return;
        }
        fd_ = fd;
    }
};

class SerialStream : public Stream {
public:
    explicit SerialStream(const std::string& path) {
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) return;
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(fd, TCSANOW, &t);
        fd_ = fd;
    }
};

}  // namespace simtest
