/*
 * Checks how replies of an FTP server are read: the code at the start of a line, and the address
 * and port offered for passive mode. parsepasv tells a reply without a parenthesis from one whose
 * numbers cannot be used.
 */
#include "ftp/ftpreply.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(ftpreply, codeIsTheNumberAtTheStartOfTheLine) {
    EXPECT_EQ(replycode("220 ready"), 220);
    EXPECT_EQ(replycode("230-welcome"), 230);
    EXPECT_EQ(replycode("226"), 226);
    // The number must stand in the first column; after a leading space the result is 0, as for
    // text without a code.
    EXPECT_EQ(replycode(" 220 indented continuation"), 0);
    EXPECT_EQ(replycode("welcome"), 0);
    EXPECT_EQ(replycode(""), 0);
}

TEST(ftpreply, pasvGivesAddressAndPort) {
    auto r = parsepasv("227 Entering Passive Mode (192,168,1,20,19,137).");
    ASSERT_EQ(r.outcome, pasvresult::status::ok);
    EXPECT_EQ(r.ip, "192.168.1.20");
    // The port is sent as two bytes, high byte first: 19 * 256 + 137 = 5001.
    EXPECT_EQ(r.port, 5001);

    r = parsepasv("227 Entering Passive Mode (127,0,0,1,255,255)\r\n");
    ASSERT_EQ(r.outcome, pasvresult::status::ok);
    EXPECT_EQ(r.port, 65535);
}

TEST(ftpreply, pasvRefusesBadAddresses) {
    EXPECT_EQ(parsepasv("227 Entering Passive Mode 1,2,3,4,5,6").outcome, pasvresult::status::noparenthesis);
    const char* invalid[] = {
        "227 x (127,0,0,1,0,0)",       // port 0
        "227 x (0,0,0,0,19,137)",      // first address byte 0
        "227 x (256,0,0,1,19,137)",    // address byte too large
        "227 x (127,0,0,-1,19,137)",   // negative address byte
        "227 x (127,0,0,1,19)",        // too few numbers
        "227 x (127,0,0,1,0,300)",     // port byte out of range
        "227 x (127,a,0,1,19,137)",    // not a number
    };
    for (const char* reply : invalid) {
        auto r = parsepasv(reply);
        EXPECT_EQ(r.outcome, pasvresult::status::invalid) << reply;
        EXPECT_EQ(r.from.front(), '(') << reply;
    }
}

}  // namespace
}  // namespace velt
