/*
 * Checks how the network and mail settings are read from the device's files and written back, and
 * which typed addresses are accepted. The parsers fill the same structures the text functions
 * write from, so a round trip must give equal fields. In the structures texts are UTF-8 and the
 * password is plain; in the files each character takes one byte and the password is Base64.
 */
#include "devicedata/deviceconfig.h"

#include <gtest/gtest.h>

#include <optional>

namespace velt {
namespace {

TEST(deviceconfig, ipconfiglines) {
    ipconfig ip;
    // Mixes both line ends and leaves out the blank after one colon; neither may change the
    // values.
    parseipconfig("IP: 192.168.1.20\r\nMaske:255.255.255.0\nGateway: 192.168.1.1\nDNS: 8.8.4.4\nDHCP: ein\n", ip);
    EXPECT_EQ(ip.ip, (std::array<uint32_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(ip.subnet, (std::array<uint32_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(ip.gateway, (std::array<uint32_t, 4>{192, 168, 1, 1}));
    EXPECT_EQ(ip.dns, (std::array<uint32_t, 4>{8, 8, 4, 4}));
    EXPECT_TRUE(ip.dhcp);
    // The same structure is filled a second time. Lines without an address must reset their field
    // to zeros, otherwise the old subnet would survive from the first file.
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
    // The two mail_msg lines are joined with nothing in between; the blank comes from the end of
    // the first one. Keys that are not known are skipped.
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
    // An ASCII character takes one byte, so size() can be compared with the limit directly;
    // letters of two bytes give twice that, as the cut at 98 further down shows.
    EXPECT_EQ(longtext.testtext.size(), maxmailtestchars);
    EXPECT_EQ(parsemailconfig("").server, "");
}

TEST(deviceconfig, typedaddresses) {
    // Up to three decimal digits per part are taken, so 010 means 10 and not octal 8, and blanks
    // are allowed around the address but not inside. An empty optional marks refused texts, among
    // them signs, parts above 255 and a wrong number of parts.
    struct {
        const char* text;
        std::optional<std::array<uint32_t, 4>> address;
    } cases[] = {
        {"192.168.1.20", std::array<uint32_t, 4>{192, 168, 1, 20}},
        {" 010.000.0.255 ", std::array<uint32_t, 4>{10, 0, 0, 255}},
        {"0.0.0.0", std::array<uint32_t, 4>{}},
        {"300.1.1.1", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4x", std::nullopt},
        {"1..2.3", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"0001.2.3.4", std::nullopt},
        {"1. 2.3.4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readaddress(c.text), c.address) << c.text;
}

TEST(deviceconfig, filesasthedevicetakesthem) {
    ipconfig ip;
    ip.ip = {192, 168, 1, 20};
    ip.subnet = {255, 255, 255, 0};
    ip.gateway = {192, 168, 1, 1};
    ip.dns = {8, 8, 4, 4};
    // Each part is padded to three digits, so 20 is written as 020. The parser has to read that as
    // decimal for the round trip below.
    EXPECT_EQ(ipconfigtext(ip),
              "IP-Adresse: 192.168.001.020\r\nSubnetmaske: 255.255.255.000\r\nStandardgateway: 192.168.001.001\r\n"
              "DNS-Server: 008.008.004.004\r\nDHCP: aus\r\n");
    ip.dhcp = true;
    ipconfig back;
    parseipconfig(ipconfigtext(ip), back);
    EXPECT_EQ(back.ip, ip.ip);
    EXPECT_EQ(back.dns, ip.dns);
    EXPECT_TRUE(back.dhcp);

    mailconfig m;
    m.server = "smtp.example.org";
    m.user = "probe";
    // The literal is split because the c of the next word would otherwise count as a further hex
    // digit. The two bytes of ä become the single byte E4 before the Base64 step.
    m.password = "s\xc3\xa4" "cret&1";
    m.recipient = "a@b.de";
    m.copyrecipient = "c@b.de";
    m.sender = "probe@b.de";
    m.subject = "Alarm\r\nmail_to: evil@x";  // a typed line break adds no line
    m.testtext = "Gr\u00fc\u00dfe vom Klärwerk, \u00e9t\u00e9";
    // The device takes its texts one byte per character, the password under its Base64 too.
    EXPECT_EQ(mailconfigtext(m),
              "mail_serv: smtp.example.org\r\nmail_user: probe\r\nmail_pass: c+RjcmV0JjE=\r\nmail_to: a@b.de\r\n"
              "mail_cc: c@b.de\r\nmail_from: probe@b.de\r\nmail_subj: Alarmmail_to: evil@x\r\n"
              "mail_msg: Gr\xfc\xdf" "e vom Kl\xe4rwerk, \xe9t\xe9\r\n");
    // The conversion to one byte per character has to be undone on reading, for the plain text and
    // under the Base64.
    const mailconfig again = parsemailconfig(mailconfigtext(m));
    EXPECT_EQ(again.password, m.password);
    EXPECT_EQ(again.testtext, m.testtext);
    // The test text is cut at 49 of the device's characters, not in the middle of a UTF-8 letter.
    EXPECT_EQ(parsemailconfig("mail_msg: " + std::string(60, '\xe4') + "\r\n").testtext.size(), 98u);
    EXPECT_EQ(again.recipient, "a@b.de");
}

}  // namespace
}  // namespace velt
