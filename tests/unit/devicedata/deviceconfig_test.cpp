#include "devicedata/deviceconfig.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(deviceconfig, ipconfiglines) {
    ipconfig ip;
    parseipconfig("IP: 192.168.1.20\r\nMaske:255.255.255.0\nGateway: 192.168.1.1\nDNS: 8.8.4.4\nDHCP: ein\n", ip);
    EXPECT_EQ(ip.ip, (std::array<uint32_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(ip.subnet, (std::array<uint32_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(ip.gateway, (std::array<uint32_t, 4>{192, 168, 1, 1}));
    EXPECT_EQ(ip.dns, (std::array<uint32_t, 4>{8, 8, 4, 4}));
    EXPECT_TRUE(ip.dhcp);
    parseipconfig("IP: 10.0.0.1\nx\ny\nz\nDHCP: aus\n", ip);
    EXPECT_EQ(ip.ip, (std::array<uint32_t, 4>{10, 0, 0, 1}));
    EXPECT_EQ(ip.subnet, (std::array<uint32_t, 4>{}));
    EXPECT_FALSE(ip.dhcp);
}

TEST(deviceconfig, mailconfigfields) {
    const std::string text =
        "mail_serv: smtp.example.org\nmail_user: probe\nmail_pass: c2VjcmV0\nmail_to: a@b.de\n"
        "mail_from: probe@b.de\nmail_subj: Alarm Zulauf\nmail_cc: c@b.de\nmail_msg: Hallo \nmail_msg: Welt\n"
        "other: ignored\n";
    const mailconfig m = parsemailconfig(text);
    EXPECT_EQ(m.server, "smtp.example.org");
    EXPECT_EQ(m.user, "probe");
    EXPECT_EQ(m.password, "secret");
    EXPECT_EQ(m.recipient, "a@b.de");
    EXPECT_EQ(m.sender, "probe@b.de");
    EXPECT_EQ(m.subject, "Alarm Zulauf");
    EXPECT_EQ(m.copyrecipient, "c@b.de");
    EXPECT_EQ(m.testtext, "Hallo Welt");
    const mailconfig longtext = parsemailconfig("mail_msg: " + std::string(80, 'x') + "\n");
    EXPECT_EQ(longtext.testtext.size(), maxmailtestchars);
    EXPECT_EQ(parsemailconfig("").server, "");
}

}  // namespace
}  // namespace velt
