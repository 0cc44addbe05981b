#include <gtest/gtest.h>

#include "foundation/globals.h"
#include "httpclient.h"
#include "webui/webserver.h"

namespace velt {
namespace {

using namespace testhttp;

// A silent connection is closed after 120 s; one that sent half a request is kept.
TEST(webserveridle, silentconnectionsareclosedafter120seconds) {
    running = true;
    webserver server;
    ASSERT_TRUE(server.start(0, "Velt-Connect"));
    for (int i = 0; i < 200 && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::socket silent = connectto(server.port());
    platform::socket half = connectto(server.port());
    half.sendall("GET /index.cgi HTTP/1.1\r\nHost: x\r\n", 1000);
    EXPECT_FALSE(closedwithin(silent, 115000));
    EXPECT_TRUE(closedwithin(silent, 10000));
    EXPECT_FALSE(closedwithin(half, 100));
    server.stop();
}

}  // namespace
}  // namespace velt
