// Raw-socket helpers for talking to a running webserver in tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "webui/webserver.h"

namespace velt::testhttp {

// Starts a server on a free port and waits until it listens; the port, or 0.
inline int startserver(webserver& server) {
    if (!server.start(0, "VeltConnect")) return 0;
    for (int i = 0; i < 2000 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.port();
}

inline platform::socket connectto(int port, const std::string& bindip = "") {
    auto c = platform::tcpconnect("127.0.0.1", port, 2000, bindip);
    return c.sock ? std::move(*c.sock) : platform::socket();
}

// Reads until the server closes the connection or timeoutms pass.
inline std::string readall(platform::socket& s, int timeoutms = 5000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    while (std::chrono::steady_clock::now() < end) {
        platform::pollone(s, platform::pollread, 50);
        auto r = s.recvsome(out, 65536);
        if (r.status == platform::ioresult::closed || r.status == platform::ioresult::error) break;
    }
    return out;
}

inline bool closedwithin(platform::socket& s, int timeoutms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    std::string sink;
    while (std::chrono::steady_clock::now() < end) {
        platform::pollone(s, platform::pollread, 50);
        auto r = s.recvsome(sink, 65536);
        if (r.status == platform::ioresult::closed || r.status == platform::ioresult::error) return true;
    }
    return false;
}

// Reads one reply: its head and as many body bytes as its Content-Length says (to the close
// when it says nothing), so that a kept connection does not hold the caller up.
inline std::string readreply(platform::socket& s, int timeoutms = 5000) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    while (std::chrono::steady_clock::now() < end) {
        size_t head = out.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t cl = out.find("Content-Length: ");
            if (cl != std::string::npos && cl < head) {
                size_t want = head + 4 + size_t(std::atoll(out.c_str() + cl + 16));
                if (out.size() >= want) return out;
            }
        }
        platform::pollone(s, platform::pollread, 50);
        auto r = s.recvsome(out, 65536);
        if (r.status == platform::ioresult::closed || r.status == platform::ioresult::error) break;
    }
    return out;
}

inline std::string request(int port, const std::string& raw, const std::string& bindip = "") {
    platform::socket s = connectto(port, bindip);
    if (!s.valid()) return {};
    s.sendall(raw, 2000);
    return readreply(s);
}

inline std::string body(const std::string& reply) {
    size_t b = reply.find("\r\n\r\n");
    return b == std::string::npos ? reply : reply.substr(b + 4);
}

// The session id in a whole page ("var sessionid='...'"), or "".
inline std::string sessionof(const std::string& page) {
    size_t at = page.find("var sessionid='");
    if (at == std::string::npos) return {};
    at += 15;
    return page.substr(at, page.find('\'', at) - at);
}

// Resident memory of this process (the server runs in it), in bytes.
inline size_t residentbytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return size_t(std::atoll(line.c_str() + 6)) * 1024;
    return 0;
}

}  // namespace velt::testhttp
