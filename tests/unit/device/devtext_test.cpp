#include "device/devtext.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(devtext, host_and_port) {
    struct row {
        const char* text;
        const char* host;
        int port;
    } rows[] = {{"192.168.1.5", "192.168.1.5", 23}, {"sampler.local:2323", "sampler.local", 2323},
                {"h:0", "h:0", 23},                  {"h:70000", "h:70000", 23},
                {"h:", "h:", 23},                    {"h:12x", "h:12x", 23},
                {"fe80::1", "fe80::1", 23}};
    for (const row& r : rows) {
        std::string host;
        int port = 0;
        devtext::splithostport(r.text, 23, host, port);
        EXPECT_EQ(host, r.host) << r.text;
        EXPECT_EQ(port, r.port) << r.text;
    }
}

TEST(devtext, numbers_refuse_overflow) {
    EXPECT_EQ(devtext::number("  480 x", 0), 480u);
    EXPECT_EQ(devtext::number("4294967295", 0), 4294967295u);
    EXPECT_FALSE(devtext::number("4294967296", 0));
    EXPECT_FALSE(devtext::number("x1", 0));
}

TEST(devtext, fields_keep_empty_ones) {
    EXPECT_EQ(devtext::fields("tcp,h,,p"), (std::vector<std::string>{"tcp", "h", "", "p"}));
    EXPECT_EQ(devtext::fields(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace velt
