#include <gtest/gtest.h>

#include <unistd.h>

#include "foundation/globals.h"
#include "httpclient.h"
#include "webui/webserver.h"

namespace velt {
namespace {

using namespace testhttp;

// The bounds themselves: a silent connection may stay 120 s, a started request head 30 s.
TEST(webserveridle, defaultboundsaretwominutessilentandhalfaminuteforahead) {
    const webserverlimits defaults;
    EXPECT_EQ(defaults.idlems, 120000u);
    EXPECT_EQ(defaults.headms, 30000u);
}

// A silent connection is closed after its idle time; one that sent half a request after the
// shorter head time, so first. Shortened limits keep the test quick; waits are bounded generously
// (a loaded machine only makes the closes later, never earlier).
TEST(webserveridle, silentandhalfrequestsareclosedattheirbounds) {
    running = true;
    webserver server;
    webserverlimits limits;
    limits.headms = 400;
    limits.idlems = 8000;
    server.setlimits(limits);
    ASSERT_TRUE(server.start(0, "VeltConnect"));
    for (int i = 0; i < 2000 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::socket silent = connectto(server.port());
    platform::socket half = connectto(server.port());
    half.sendall("GET /index.cgi HTTP/1.1\r\nHost: x\r\n", 1000);
    EXPECT_TRUE(closedwithin(half, 30000));
    EXPECT_FALSE(closedwithin(silent, 50)) << "the silent connection went with the half request";
    EXPECT_TRUE(closedwithin(silent, 60000));
    server.stop();
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

// With the port taken, the holder is asked to quit, and after the tries of the 10 s the next
// port is taken (here with shorter tries).
TEST(webserverbind, takenportasksitsholdertoquitthenmovesup) {
    running = true;
    platform::socket holder;
    int port = 0;
    // Ports below the ephemeral range (32768 up): no outgoing connection of another test can take
    // the next port (even in TIME_WAIT) while it has to stay free.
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
    webserverlimits limits;
    limits.bindretryms = 30;  // asks at the 10th try, moves up at the 100th
    server.setlimits(limits);
    ASSERT_TRUE(server.start(uint16_t(port), "VeltConnect"));
    std::string asked;
    for (int i = 0; i < 600 && asked.find("exit\r\n") == std::string::npos; ++i) {
        platform::pollone(holder, platform::pollread, 100);
        auto a = platform::tcpaccept(holder);
        if (a.sock) asked += readall(*a.sock, 1000);
    }
    EXPECT_EQ(asked, "\r\nexit\r\n");
    EXPECT_FALSE(server.listening());  // asked first, 90 tries before the move
    for (int i = 0; i < 600 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(server.port(), port + 1);
    server.stop();
}

}  // namespace
}  // namespace velt
