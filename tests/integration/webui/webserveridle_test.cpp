#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/globals.h"
#include "httpclient.h"
#include "webui/webserver.h"

namespace velt {
namespace {

using namespace testhttp;

// A silent connection is closed after 120 s; one that sent half a request after 30 s.
TEST(webserveridle, silentconnectionsareclosedafter120seconds) {
    running = true;
    webserver server;
    ASSERT_TRUE(server.start(0, "VeltConnect"));
    for (int i = 0; i < 2000 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto t0 = std::chrono::steady_clock::now();
    platform::socket silent = connectto(server.port());
    platform::socket half = connectto(server.port());
    half.sendall("GET /index.cgi HTTP/1.1\r\nHost: x\r\n", 1000);
    auto left = [&](int ms) {
        return int(ms - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    };
    EXPECT_FALSE(closedwithin(half, left(28000)));
    EXPECT_TRUE(closedwithin(half, left(40000)));
    EXPECT_FALSE(closedwithin(silent, left(115000)));
    EXPECT_TRUE(closedwithin(silent, left(130000)));
    server.stop();
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

// With the port taken, the holder is asked to quit, and after 10 s the next port is taken.
TEST(webserverbind, takenportasksitsholdertoquitthenmovesup) {
    running = true;
    platform::socket holder;
    int port = 0;
    // Ports below the ephemeral range (32768 up): no outgoing connection of another test can take
    // the next port (even in TIME_WAIT) during the 10 s it has to stay free.
    for (int tries = 0; tries < 50 && !holder.valid(); ++tries) {
        const int p = 20000 + int((unsigned(::getpid()) * 2 + unsigned(tries) * 2) % 12000);
        auto next = platform::tcplisten(p + 1, "");  // the next port must be free too
        if (!next.sock) continue;
        next.sock->close();
        auto l = platform::tcplisten(p, "");
        if (l.sock) {
            holder = std::move(*l.sock);
            port = p;
        }
    }
    ASSERT_TRUE(holder.valid());
    webserver server;
    ASSERT_TRUE(server.start(uint16_t(port), "VeltConnect"));
    std::string asked;
    auto start = std::chrono::steady_clock::now();
    while (asked.find("exit\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        platform::pollone(holder, platform::pollread, 100);
        auto a = platform::tcpaccept(holder);
        if (a.sock) asked += readall(*a.sock, 1000);
    }
    EXPECT_EQ(asked, "\r\nexit\r\n");
    EXPECT_FALSE(server.listening());
    for (int i = 0; i < 150 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(server.port(), port + 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    server.stop();
}

}  // namespace
}  // namespace velt
