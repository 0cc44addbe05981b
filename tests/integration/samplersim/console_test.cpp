// The simulator driven over real TCP connections and a real pseudo-terminal, with the
// framing the program uses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "peers.h"
#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace {

using simtest::SerialStream;
using simtest::TcpStream;

// The check value is the sum of selector, address and length modulo 256: rdbin(3, 0, 480) sends
// 483 % 256 = 227.
std::string rdbin(int sel, unsigned adr, unsigned len) {
    return "rdbin " + std::to_string(sel) + " " + std::to_string(adr) + " " + std::to_string(len) + " " +
           std::to_string((sel + adr + len) % 256) + "\r\n";
}

// Decoding stops at the first character outside the alphabet, the padding sign '=' included, and
// bits that do not fill a byte are dropped. Bad input therefore gives a shorter result and no
// error, which is why callers check the size.
std::vector<uint8_t> b64(const std::string& s) {
    static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        auto v = a.find(c);
        if (v == std::string::npos) break;
        acc = acc << 6 | uint32_t(v);
        // Each character adds six bits, and a byte is taken as soon as eight are there: after two
        // characters bits is 12, drops to 4, and acc >> 4 is the byte. Bits already used stay in
        // acc; the cast cuts them off.
        if ((bits += 6) >= 8) out.push_back(uint8_t(acc >> (bits -= 8)));
    }
    return out;
}

// Adds at most n bytes starting at from; the default n reaches to the end of the data. Comparing i
// - from with n, instead of i with from + n, keeps that huge default from overflowing.
unsigned sum(const std::vector<uint8_t>& d, size_t from = 0, size_t n = std::string::npos) {
    unsigned s = 0;
    for (size_t i = from; i < d.size() && i - from < n; ++i) s += d[i];
    return s % 256;
}

// One answer as received: len and address come from the opening tag, checksum from the closing
// one. Nothing here compares them with data; the tests do that.
struct Block {
    unsigned len = 0, address = 0, checksum = 0;
    std::vector<uint8_t> data;
};

// Every "<bindata 480 A>...</bindata C A>" line of a TCP answer.
std::vector<Block> tcp_blocks(const std::string& text) {
    std::vector<Block> out;
    // The search text cannot match a closing tag, because of the slash there, so every hit is the
    // start of a block.
    for (size_t at = text.find("<bindata "); at != std::string::npos; at = text.find("<bindata ", at + 1)) {
        Block b;
        size_t gt = text.find('>', at);
        size_t end = text.find("</bindata ", gt);
        // A block whose closing tag has not begun to arrive ends the search, and the complete ones
        // before it are still returned. The checksum digits may still be missing once the tag has
        // begun, so callers first wait for the end of the line.
        if (gt == std::string::npos || end == std::string::npos) break;
        std::sscanf(text.c_str() + at, "<bindata %u %u>", &b.len, &b.address);
        std::sscanf(text.c_str() + end, "</bindata %u", &b.checksum);
        b.data = b64(text.substr(gt + 1, end - gt - 1));
        out.push_back(b);
    }
    return out;
}

// The raw "<bindata L A>" payload "</bindata C A>" answer of selectors 1 and 2.
bool raw_answer(const std::string& text, unsigned len, std::vector<uint8_t>& payload, unsigned& checksum) {
    // The payload is raw bytes and may contain anything, even text that looks like a tag. Its end
    // is therefore found by counting len bytes from the opening tag, not by searching.
    size_t at = text.find("<bindata " + std::to_string(len) + " ");
    if (at == std::string::npos) return false;
    size_t start = text.find('>', at) + 1;
    // The 10 is the length of "</bindata ", which has to follow the payload directly.
    if (text.size() < start + len + 10) return false;
    payload.assign(text.begin() + long(start), text.begin() + long(start + len));
    if (text.compare(start + len, 10, "</bindata ") != 0) return false;
    return std::sscanf(text.c_str() + start + len, "</bindata %u", &checksum) == 1;
}

// A simulator with its own folder for the pseudo-terminal link and the wire log. The members
// depend on their order: dir is taken from folder, and the constructor body uses dir and launcher
// once all are initialised.
class Sim {
public:
    explicit Sim(std::vector<std::string> extra = {}) {
        // Port 0 lets the system choose a free port, so that tests can run side by side;
        // launcher.tcp_port is the one to connect to.
        std::vector<std::string> args = {"--tcp", "127.0.0.1:0", "--pty", dir + "/ttyACM0", "--wire-log",
                                         dir + "/wire.log", "--today", "2026-03-15", "--days", "30",
                                         "--reboot-ms", "400"};
        // The test's own options go behind the defaults, so for an option given twice, such as
        // --reboot-ms, the test's value comes last.
        args.insert(args.end(), extra.begin(), extra.end());
        started = launcher.start(args);
    }
    // Waits for an answer about the login but does not judge it: callers look for " login ok" in
    // buf themselves, since some of them expect a refusal.
    std::unique_ptr<TcpStream> login(const std::string& user = "admin", const std::string& pass = "sampler") {
        auto c = std::make_unique<TcpStream>("127.0.0.1", launcher.tcp_port);
        c->send("\r\nlogin " + user + " " + pass + "\r\n");
        c->wait_for(" login ");
        return c;
    }
    // A TCP session in monitor mode.
    std::unique_ptr<TcpStream> monitor() {
        auto c = login();
        c->send("telnet\r\n");
        EXPECT_TRUE(c->wait_for(" Monitor aktiv "));
        c->buf.clear();
        return c;
    }
    // Reads len bytes in requests of 480, each sent after the answer before it has come. The
    // result is rounded up to whole blocks, so 1024 bytes asked give three blocks and 1440 bytes;
    // a missing or malformed block gives an empty vector.
    std::vector<uint8_t> tcp_read(TcpStream& c, int sel, unsigned adr, unsigned len) {
        c.buf.clear();
        unsigned blocks = (len + 479) / 480;
        std::vector<uint8_t> out(blocks * 480);
        for (unsigned b = 0; b < blocks; ++b) {
            c.send(rdbin(sel, adr + 480 * b, 480));
            c.wait_for("</bindata ");
            // The closing tag's checksum and address come after the text awaited first; the line
            // end shows that they are in the buffer too.
            c.wait_for(">\r\n");
            auto got = tcp_blocks(c.buf);
            c.buf.clear();
            if (got.size() != 1 || got[0].data.size() != 480) return {};
            std::copy(got[0].data.begin(), got[0].data.end(), out.begin() + 480 * b);
        }
        return out;
    }
    std::string wire_log() const {
        std::ifstream in(dir + "/wire.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    velt::testsupport::tempfolder folder;  // declared before the launcher: removed after the simulator stopped
    std::string dir = folder.path();
    samplersim::Launcher launcher;
    bool started = false;
};

// Register r lies at byte 2 * r, low byte first: the bytes ee 07 at 258 make register 129 equal to
// 2030.
uint16_t reg(const std::vector<uint8_t>& image, int r) { return uint16_t(image[2 * r] | image[2 * r + 1] << 8); }

std::string hex(const std::vector<uint8_t>& d) {
    std::string s;
    char b[3];
    for (uint8_t x : d) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

// The check value covers the selector, address, length and every data byte. For the bytes e2 07 at
// 258 it is 1 + 258 + 2 + 226 + 7 = 494, and 494 % 256 = 238.
std::string wrbin(unsigned byte_address, const std::vector<uint8_t>& data) {
    unsigned chk = 1 + byte_address + unsigned(data.size());
    for (uint8_t x : data) chk += x;
    return "wrbin 1 " + std::to_string(byte_address) + " " + std::to_string(data.size()) + " " +
           std::to_string(chk % 256) + " " + hex(data) + "\r\n";
}

// The inverse of reg(): each register becomes two bytes, low byte first, ready for wrbin().
std::vector<uint8_t> regs_bytes(std::initializer_list<uint16_t> regs) {
    std::vector<uint8_t> out;
    for (uint16_t r : regs) {
        out.push_back(uint8_t(r));
        out.push_back(uint8_t(r >> 8));
    }
    return out;
}

TEST(SamplerSimTcp, LoginWalksIntoMonitorModeAndProvesTheBinaryChannel) {
    Sim sim;
    ASSERT_TRUE(sim.started) << sim.launcher.output;
    auto bad = sim.login("admin", "wrong");
    bad->drain(200);
    // Only the absence of " login ok" is checked, after 200 ms in which a late one could still
    // arrive.
    EXPECT_EQ(bad->buf.find(" login ok"), std::string::npos) << bad->buf;
    auto c = sim.login();
    EXPECT_NE(c->buf.find(" login ok"), std::string::npos) << c->buf;
    c->send("telnet\r\n");
    EXPECT_TRUE(c->wait_for(" Monitor aktiv "));
    c->send("rdbin 1 0 1 2\r\n");
    ASSERT_TRUE(c->wait_for("</bindata 1 "));
    // A single byte is answered raw, not as base64, and the checksum of one byte is its own value,
    // hence the 1 in the closing tag.
    EXPECT_NE(c->buf.find("<bindata 1 0>\x01</bindata 1 "), std::string::npos);
}

TEST(SamplerSimTcp, BlockReadsCarryChecksummedBase64AndBadCheckValuesAreRefused) {
    Sim sim({"--serial", "AB-12/3"});
    ASSERT_TRUE(sim.started);
    auto c = sim.monitor();
    // Three requests in flight, answered as one 480-byte block each.
    c->send(rdbin(3, 0, 480) + rdbin(3, 480, 480) + rdbin(3, 960, 480));
    // The waits follow the order of arrival, and the last one is for the end of the third closing
    // tag. Parsing any earlier could find fewer blocks or a cut checksum.
    ASSERT_TRUE(c->wait_for("</bindata ") && c->wait_for("<bindata 480 960>") && c->wait_for(" 960>\r\n"));
    auto blocks = tcp_blocks(c->buf);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].len, 480u);
        EXPECT_EQ(blocks[i].address, 480 * i);
        ASSERT_EQ(blocks[i].data.size(), 480u);
        EXPECT_EQ(blocks[i].checksum, sum(blocks[i].data));
    }
    // The serial is read up to its zero byte, so this also proves that it is terminated within the
    // block and that '-' and '/' arrive unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blocks[0].data[4])), "AB-12/3");
    EXPECT_EQ(blocks[0].data[0], 1);
    // Off-by-one check values, out-of-range reads and a non-numeric selector get no data.
    for (std::string bad : {"rdbin 3 0 480 228\r\n", "rdbin 4 1048320 480 0\r\n", "rdbin x 0 480 228\r\n",
                            "rdbin 5 0 480 229\r\n"}) {
        // The buffer is emptied for each request, so that neither the blocks read above nor an
        // earlier refusal can decide the result. The last request carries the right check value,
        // 485 % 256 = 229, so its selector alone is the reason for the refusal.
        c->buf.clear();
        c->send(bad);
        EXPECT_TRUE(c->wait_for("rdbin: ")) << bad;
        EXPECT_EQ(c->buf.find("<bindata"), std::string::npos) << bad;
    }
    // A length that is not a multiple of 480 is answered in whole blocks.
    c->buf.clear();
    c->send(rdbin(4, 65536, 1024));
    // The blocks start at 65536, 66016 and 66496, so the third one's address shows that the answer
    // is complete.
    ASSERT_TRUE(c->wait_for("<bindata 480 66496>") && c->wait_for(" 66496>\r\n"));
    EXPECT_EQ(tcp_blocks(c->buf).size(), 3u);
}

TEST(SamplerSimTcp, RegisterWritesAreAppliedAndRecordedInTheWireLog) {
    Sim sim;
    ASSERT_TRUE(sim.started);
    auto c = sim.monitor();
    // Byte address 258 is register 129, and e207 is 2018 with the low byte first.
    c->send(" \r\n \r\nwrbin 1 258 2 238 e207\r\n");
    EXPECT_TRUE(c->wait_for("<written 258 2>"));
    // A wrong check value is refused and changes nothing.
    c->buf.clear();
    // The right check value would be (1 + 8280 + 2 + 1) % 256 = 92.
    c->send("wrbin 1 8280 2 0 0100\r\n");
    EXPECT_TRUE(c->wait_for("wrbin: "));
    EXPECT_EQ(c->buf.find("<written"), std::string::npos);
    // Device name: ten registers from 4140, written as two blocks of five.
    std::vector<uint8_t> name(20, 0);
    std::string text = "Pumpwerk Sued 7";
    // The text has 15 characters; the other five bytes stay zero and overwrite whatever a longer
    // name left there.
    std::copy(text.begin(), text.end(), name.begin());
    c->send(wrbin(8280, {name.begin(), name.begin() + 10}) + wrbin(8290, {name.begin() + 10, name.end()}));
    ASSERT_TRUE(c->wait_for("<written 8290 10>"));
    // Clock: day, month, year, hour, minute, second, 1.
    c->send(wrbin(254, regs_bytes({24, 12, 2030, 18, 30, 0, 1})));
    // Byte address 254 is register 127, so the seven values fill registers 127 to 133.
    ASSERT_TRUE(c->wait_for("<written 254 14>"));
    // The writes went through selector 1 and are read back through selector 3, so both have to
    // show the same registers. 27840 bytes are exactly 58 blocks.
    auto image = sim.tcp_read(*c, 3, 0, 27840);
    ASSERT_EQ(image.size(), 27840u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[2 * 4140]), text.size()), text);
    EXPECT_EQ(reg(image, 127), 24);
    EXPECT_EQ(reg(image, 128), 12);
    EXPECT_EQ(reg(image, 129), 2030);
    EXPECT_EQ(reg(image, 130), 18);
    // The clock runs on after being set to 18:30:00, so the minute may have moved by one when the
    // image is read.
    EXPECT_LE(reg(image, 131), 31);
    EXPECT_EQ(reg(image, 133), 0) << "the set flag is taken";
    // The log holds the command as it was received, without its carriage return.
    EXPECT_NE(sim.wire_log().find(" <= wrbin 1 258 2 238 e207\n"), std::string::npos);
}

TEST(SamplerSimTcp, KeyPressesMoveTheDisplay) {
    Sim sim;
    ASSERT_TRUE(sim.started);
    auto c = sim.monitor();
    auto image = sim.tcp_read(*c, 3, 0, 27840);
    ASSERT_FALSE(image.empty());
    // Two registers tell where the display memory and the key input start; taking them from the
    // image keeps the test free of fixed addresses.
    const unsigned D = reg(image, 305), K = reg(image, 200);
    ASSERT_GT(D, 0u);
    auto display = [&] {
        auto d = sim.tcp_read(*c, 3, 2 * D, 1024);
        // tcp_read() returns 1440 bytes here, or none after a failure. Cutting or filling to 1024
        // keeps comparisons to the display alone and keeps the indexes used by lit() in range.
        d.resize(1024);
        return d;
    };
    auto key = [&](uint16_t code) {
        c->buf.clear();
        // Eight registers are written from K + 1 on, with the key code in the last one, K + 8.
        c->send(" \r\n \r\n" + wrbin(2 * (K + 1), regs_bytes({1, 1, 0, 0, 0, 0, 0, code})));
        // Waiting for the acknowledgement keeps the next display read from overtaking the key
        // press.
        EXPECT_TRUE(c->wait_for("<written "));
    };
    auto status = display();
    EXPECT_GT(sum(status) + std::count(status.begin(), status.end(), 0), 0u);
    key(10);  // ent: main menu, which shows no clock
    auto menu = display();
    EXPECT_NE(menu, status);
    // Orientation: page p holds rows 63 - 8p - bit from the top. The menu's title is the top
    // text row (page 7), its highlighted first item the next one (page 6, drawn inverted).
    auto lit = [&](int page) {
        int n = 0;
        // A page is 128 bytes and so 1024 pixels; the bounds below are counts out of that number.
        for (int k = 128 * page; k < 128 * (page + 1); ++k) n += __builtin_popcount(menu[size_t(k)]);
        return n;
    };
    EXPECT_GT(lit(6), 700) << "inverted bar";
    EXPECT_GT(lit(7), 20);
    EXPECT_LT(lit(7), 300);
    EXPECT_LT(lit(5), 300);
    // Two reads with no key between them have to agree, or the comparisons after the next keys
    // would prove nothing.
    EXPECT_EQ(display(), menu);
    key(68);  // down
    auto moved = display();
    EXPECT_NE(moved, menu);
    key(66);  // up
    EXPECT_EQ(display(), menu);
    key(0);  // unknown key: nothing happens
    EXPECT_EQ(display(), menu);
}

TEST(SamplerSimTcp, AccountDialogueChangesTheCredentials) {
    Sim sim;
    ASSERT_TRUE(sim.started);
    auto c = sim.login();
    c->send(" \r\n");
    ASSERT_TRUE(c->wait_for("Kaplog"));
    c->send("\x05\r\n");
    c->send("user user fieldtech\r\n");
    ASSERT_TRUE(c->wait_for("Zugangsdaten"));
    // The user name's confirmation is still in the buffer and would be mistaken for one of the
    // short password.
    c->buf.clear();
    c->send("user pass x\r\n");  // too short: refused, without the confirmation
    c->wait_for("ungueltig");
    EXPECT_EQ(c->buf.find("Zugangsdaten"), std::string::npos);
    c->send("user pass s3cret\r\n");
    ASSERT_TRUE(c->wait_for("Zugangsdaten"));
    auto old = sim.login("admin", "sampler");
    old->drain(200);
    EXPECT_EQ(old->buf.find(" login ok"), std::string::npos);
    // Logging in with both new values proves that the user name and the password were each taken
    // over.
    auto fresh = sim.login("fieldtech", "s3cret");
    EXPECT_NE(fresh->buf.find(" login ok"), std::string::npos);
}

TEST(SamplerSimTcp, RebootDropsTheConnectionAndTheDeviceComesBack) {
    // A long restart, so that a busy machine still looks while the device is away.
    Sim sim({"--reboot-ms", "4000"});
    ASSERT_TRUE(sim.started);
    auto c = sim.login();
    c->send("pw 0000\r\n");
    EXPECT_TRUE(c->wait_for("PassLevel=0"));
    c->send("pw 0815\r\n\r\npw 0815\r\n\r\npw 0815\r\n\r\nexit\r\n");
    c->drain(5000);  // returns as soon as the device drops the line
    EXPECT_TRUE(c->closed_by_peer());
    // Connects without logging in, because only the refused connection matters here.
    TcpStream during("127.0.0.1", sim.launcher.tcp_port);
    EXPECT_FALSE(during.ok()) << "the console is away while the device restarts";
    std::unique_ptr<TcpStream> back;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // An accepted connection is not enough: the loop goes on until a login succeeds, with a new
    // connection for each try.
    while (!(back && back->buf.find(" login ok") != std::string::npos) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = sim.login();
    }
    ASSERT_TRUE(back);
    EXPECT_NE(back->buf.find(" login ok"), std::string::npos);
}

TEST(SamplerSimUsb, RestartMakesThePortDisappearAndComeBack) {
    Sim sim({"--reboot-ms", "4000"});
    ASSERT_TRUE(sim.started);
    {
        // The inner block closes the port before the test looks for the link and opens it again.
        SerialStream port(sim.launcher.pty_link);
        ASSERT_TRUE(port.ok());
        port.send("\x04\r\n\r\n\r\npw 0815\r\nexit\r\n\r\n");
        EXPECT_TRUE(port.wait_for("PassLevel=3"));
        port.drain(5000);  // returns as soon as the device drops the line
        EXPECT_TRUE(port.closed_by_peer());
    }
    struct stat st {};
    // lstat looks at the link itself, so a link left behind would be noticed even if its terminal
    // were gone.
    EXPECT_NE(lstat(sim.launcher.pty_link.c_str(), &st), 0) << "no port while the device restarts";
    bool back = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!back && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SerialStream again(sim.launcher.pty_link);
        if (!again.ok()) continue;
        again.send("rdbin 1 0 1 2\r\n");
        // Each try gets one second, so that a port opened too early costs one round and not the
        // whole deadline.
        back = again.wait_for("</bindata 1 ", 1000);
    }
    EXPECT_TRUE(back);
}

TEST(SamplerSimUsb, SearchSequenceFindsThePromptAndTheRawOneByteAnswer) {
    Sim sim({"--device-code", "3"});
    ASSERT_TRUE(sim.started);
    SerialStream port(sim.launcher.pty_link);
    ASSERT_TRUE(port.ok());
    port.send("\x04\r\n\r\n\r\nrdbin 1 0 1 2\r\n\r\n");
    // The device code is the one byte read, and therefore also its checksum.
    ASSERT_TRUE(port.wait_for("</bindata 3 "));
    EXPECT_NE(port.buf.find("sk4 usb >"), std::string::npos);
    EXPECT_NE(port.buf.find("<bindata 1 0>\x03</bindata 3 "), std::string::npos);
    // No login and no monitor mode over USB: registers are read at once.
    port.buf.clear();
    // Over USB the whole length comes as one raw block, not in pieces of 480.
    port.send(rdbin(1, 0, 28000));
    std::vector<uint8_t> image;
    unsigned chk = 0;
    // The opening tag ends in " 0>" as well, so the address is awaited behind the closing tag.
    ASSERT_TRUE(port.wait_for_after("</bindata ", " 0>"));
    ASSERT_TRUE(raw_answer(port.buf, 28000, image, chk));
    EXPECT_EQ(chk, sum(image));
    EXPECT_EQ(reg(image, 305) > 0 && reg(image, 200) > 0, true);
}

TEST(SamplerSimUsb, MemoriesHoldEveryReportedEventKindAndSomeInvalidRecords) {
    Sim sim;
    ASSERT_TRUE(sim.started);
    SerialStream port(sim.launcher.pty_link);
    ASSERT_TRUE(port.ok());
    auto read = [&](int sel, unsigned adr, unsigned len) {
        port.buf.clear();
        port.send(rdbin(sel, adr, len));
        std::vector<uint8_t> d;
        unsigned chk = 0;
        std::string tail = " " + std::to_string(adr) + ">";
        EXPECT_TRUE(port.wait_for_after("</bindata ", tail));
        EXPECT_TRUE(raw_answer(port.buf, len, d, chk));
        EXPECT_EQ(chk, sum(d));
        return d;
    };
    // The two reads adjoin, 65536 + 49152 = 114688, and are joined into one run of 5120 records of
    // 16 bytes.
    std::vector<uint8_t> log = read(2, 65536, 49152);
    std::vector<uint8_t> log2 = read(2, 114688, 32768);
    log.insert(log.end(), log2.begin(), log2.end());
    std::set<int> codes;
    int bad_sum = 0, code255 = 0, month13 = 0, valid = 0;
    std::set<int> error_p1;
    // program starts: (day, month, year, hour, minute, program) -> second
    std::map<std::vector<int>, int> starts;
    for (size_t i = 0; i + 16 <= log.size(); i += 16) {
        const uint8_t* r = &log[i];
        // Byte 15 of a record holds the sum of the 15 bytes before it.
        bool sum_ok = sum(log, i, 15) == r[15];
        // A slot filled with 0xFF does not count here: its sum would be 3825 % 256 = 241, not 255.
        if (r[0] == 255 && sum_ok && r[1] != 255) ++code255;
        // This has to come before the checksum is judged, or unused slots would be counted as
        // damaged records.
        if (r[0] == 0 || r[0] == 255) continue;
        if (!sum_ok) {
            ++bad_sum;
            continue;
        }
        // A record with a good checksum but an impossible month is counted apart and adds nothing
        // to codes or starts.
        if (r[2] == 13) {
            ++month13;
            continue;
        }
        ++valid;
        codes.insert(r[0]);
        if (r[0] == 1) error_p1.insert(r[9] | r[10] << 8);
        // The second is the value and not part of the key, because a block's second may differ a
        // little. Of two starts of one program within a minute, the later record stays.
        if (r[0] == 2) starts[{r[1], r[2], r[3] | r[4] << 8, r[5], r[6], r[9]}] = r[7];
    }
    EXPECT_GT(valid, 1500);
    EXPECT_EQ(bad_sum, 1);
    EXPECT_EQ(code255, 1);
    EXPECT_EQ(month13, 1);
    for (int code : {1, 2, 3, 4, 5, 6, 9, 10, 20, 21, 22, 23, 24, 27, 28, 30, 33, 35, 36, 37, 38, 39})
        EXPECT_TRUE(codes.count(code)) << "event code " << code;
    EXPECT_TRUE(error_p1.count(0));
    EXPECT_TRUE(std::any_of(error_p1.begin(), error_p1.end(), [](int p) { return p >= 32; }));

    // Program-start blocks belong to program-start events: same minute and program,
    // second within 5. One block is deliberately unusable (month 13).
    auto area = read(2, 524288, 64000);
    int matched = 0, blocks = 0, bad_blocks = 0;
    for (int b = 0; b < 50; ++b) {
        // The 50 start blocks of 256 bytes follow the 50 bottle blocks of 1024 bytes and end
        // exactly at the 64000 bytes read.
        const uint8_t* p = &area[51200 + 256 * b];
        // A slot without this two-byte mark holds no block and is passed over.
        if (p[0] != 0xFE || p[1] != 0xCA) continue;
        if (p[5] == 13) {
            ++bad_blocks;
            continue;
        }
        ++blocks;
        auto it = starts.find({p[4], p[5], p[6] | p[7] << 8, p[8], p[9], p[11]});
        // A difference of 4 seconds still matches and 5 does not. As the minute is part of the
        // key, a pair on either side of a full minute would not match.
        if (it != starts.end() && std::abs(it->second - p[10]) < 5) ++matched;
        // The program registers start at byte 16 of the block, so register 10 is at bytes 36 and
        // 37, low byte first.
        const int mode = p[16 + 2 * 10] | p[17 + 2 * 10] << 8;  // program register 10
        EXPECT_TRUE(mode >= 1 && mode <= 8) << mode;
    }
    EXPECT_GE(blocks, 25);
    EXPECT_EQ(matched, blocks);
    EXPECT_EQ(bad_blocks, 1);
    int bottle_blocks = 0;
    for (int b = 0; b < 50; ++b) {
        const uint8_t* p = &area[1024 * b];
        // The month check leaves out a block with an impossible date, as in the loop above.
        if (p[0] == 0xFE && p[1] == 0xCA && p[5] <= 12) {
            ++bottle_blocks;
            EXPECT_GT(p[11], 0);
            EXPECT_LE(p[11], 50);
        }
    }
    EXPECT_GE(bottle_blocks, 25);
}

TEST(SamplerSimUsb, TextUploadNeedsLevelTwoAndEndsWithEtx) {
    velt::testsupport::tempfolder ftp;
    const std::string ftp_root = ftp.path();
    // The test supplies the FTP folder itself, so it can read the uploaded file there; being
    // declared first, the folder outlives the simulator.
    Sim sim({"--ftp", "127.0.0.1:0", "--ftp-root", ftp_root});
    ASSERT_TRUE(sim.started) << sim.launcher.output;
    SerialStream port(sim.launcher.pty_link);
    ASSERT_TRUE(port.ok());
    // Asked before any password is given, so the refusal shows the level of a fresh session.
    port.send("rec_tab\r\n");
    EXPECT_TRUE(port.wait_for("PassLevel zu niedrig"));
    port.send("\x04\r\n\r\n\r\npw 4711\r\npw 4711\r\npw 4711\r\n");
    ASSERT_TRUE(port.wait_for("PassLevel=2"));
    port.send("rec_menu 10\r\n");
    ASSERT_TRUE(port.wait_for("fuer Ende"));
    port.send("1;Hauptmenu\r\n\r\n2;Programme \r\n\x03\x03\x03");
    ASSERT_TRUE(port.wait_for("Datei gelesen: "));
    std::ifstream in(ftp_root + "/SYS/menu10.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    // The blank line and the space before a line end are kept, and the end marks are not part of
    // the file.
    EXPECT_EQ(ss.str(), "1;Hauptmenu\r\n\r\n2;Programme \r\n");
    // Without this, the prompt of the first upload would satisfy the wait for the second.
    port.buf.clear();
    port.send("rec_default\r\n");
    ASSERT_TRUE(port.wait_for("fuer Ende"));
    port.send("a=1\r\n\x03\x03\x03");
    EXPECT_TRUE(port.wait_for("Defaultwerte Datei gelesen"));
}

TEST(SamplerSimOptions, BadOptionsStopTheStartWithAnError) {
    for (std::vector<std::string> bad : {std::vector<std::string>{"--drop", "2"}, {"--tcp", "nohostport"},
                                         {"--today", "2026-13-01"}, {"--name", "a name longer than twenty"},
                                         {"--frobnicate"}, {"--seed"}}) {
        samplersim::Launcher sim;
        EXPECT_FALSE(sim.start(bad)) << bad[0];
        int status = sim.stop();
        // Exit code 2 tells a refused option from a crash, which would end the process by a
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad[0] << " " << status;
    }
}

// Fault options, each against the same block read.
struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    bool answers;     // any bindata at all
    // Looked at only when answers is true.
    bool checksum_ok;
};

// Named by its case, so that the test's name stays the same from build to build.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SamplerSimFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SamplerSimFaults, BlockAnswersFollowTheFaultOptions) {
    const FaultCase& fc = GetParam();
    Sim sim(fc.args);
    ASSERT_TRUE(sim.started);
    auto c = sim.monitor();
    c->send(rdbin(3, 0, 480));
    // An answer may take long on a busy machine; a missing one is given a second and a half.
    bool got = c->wait_for(" 0>\r\n", fc.answers ? 20000 : 1500);
    EXPECT_EQ(got, fc.answers) << c->buf;
    if (got) {
        auto b = tcp_blocks(c->buf);
        ASSERT_EQ(b.size(), 1u);
        // Compares two truth values: a corrupt case has to deliver a wrong checksum, and a right
        // one there fails the test.
        EXPECT_EQ(b[0].checksum == sum(b[0].data), fc.checksum_ok);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, SamplerSimFaults,
    ::testing::Values(FaultCase{"plain", {}, true, true}, FaultCase{"drop", {"--drop", "1"}, false, false},
                      FaultCase{"corrupt", {"--corrupt", "1"}, true, false},
                      FaultCase{"latency", {"--latency-ms", "300"}, true, true},
                      FaultCase{"stall_at_once", {"--stall-after", "0"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SamplerSimFaults, StallLastsUntilTheClientReconnects) {
    Sim sim({"--stall-after", "2"});
    ASSERT_TRUE(sim.started);
    auto c = sim.monitor();
    // Three requests against a stall after two answers: the third one must stay unanswered.
    c->send(rdbin(3, 0, 480) + rdbin(3, 480, 480) + rdbin(3, 960, 480));
    c->drain(500);
    EXPECT_EQ(tcp_blocks(c->buf).size(), 2u);
    c->buf.clear();
    c->send("\r\nhelp\r\n");
    c->drain(300);
    // The stall covers the whole session, not just block reads: another command gets no reply
    // either.
    EXPECT_TRUE(c->buf.empty());
    auto again = sim.monitor();
    again->send(rdbin(3, 960, 480));
    // The block that was held back before is now answered, while the stalled connection is still
    // open.
    EXPECT_TRUE(again->wait_for(" 960>\r\n"));
}

TEST(SamplerSimFaults, SilentAndChatteringDevicesNeverSayAnythingRecognisable) {
    for (const char* mode : {"--silent", "--chatter"}) {
        Sim sim({mode});
        ASSERT_TRUE(sim.started);
        SerialStream port(sim.launcher.pty_link);
        TcpStream tcp("127.0.0.1", sim.launcher.tcp_port);
        port.send("\x04\r\n\r\n\r\nrdbin 1 0 1 2\r\n\r\n");
        tcp.send("\r\nlogin admin sampler\r\ntelnet\r\n");
        port.drain(500);
        tcp.drain(200);
        for (auto* s : {&port.buf, &tcp.buf}) {
            std::string lower = *s;
            // The cast is needed because tolower is undefined for negative values, which chatter
            // bytes above 127 would be where char is signed.
            for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            for (const char* t : {"</bindata", "sk4 usb >", "sk4 con >", "keld electronics", "zant probenehmer",
                                  " login ok", "monitor aktiv", "sk4 dat "})
                EXPECT_EQ(lower.find(t), std::string::npos) << mode << ": " << t;
        }
        // Keeps the two modes apart: a chattering device has to send something, or the search
        // above would have had nothing to look through.
        EXPECT_EQ(port.buf.empty(), std::string(mode) == "--silent");
        EXPECT_NE(sim.wire_log().find("usb <= rdbin 1 0 1 2"), std::string::npos) << "it still listens";
    }
}

// At 9600 baud (ten bits a byte) a block of 1920 bytes takes two seconds on the serial line: a
// login over TCP, asked once the block has begun, is answered while the block still trickles in.
TEST(SamplerSimUsb, BaudRateThrottlesTheSerialLine) {
    Sim sim({"--baud", "9600"});
    ASSERT_TRUE(sim.started);
    SerialStream port(sim.launcher.pty_link);
    TcpStream tcp("127.0.0.1", sim.launcher.tcp_port);
    ASSERT_TRUE(port.ok() && tcp.ok());
    port.send(rdbin(2, 65536, 1920));
    ASSERT_TRUE(port.wait_for("<bindata "));
    tcp.send("\r\nlogin admin sampler\r\n");
    ASSERT_TRUE(tcp.wait_for(" login ok"));
    // Takes in what has arrived by now without giving the block time to finish.
    port.drain(1);
    EXPECT_EQ(port.buf.find("</bindata "), std::string::npos) << "the block came at full speed";
    // The slow block still has to arrive whole after the login in between.
    ASSERT_TRUE(port.wait_for_after("</bindata ", " 65536>"));
}

}  // namespace
