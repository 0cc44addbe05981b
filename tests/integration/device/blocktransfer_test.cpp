/*
 * Runs the device link's block reads and writes over a loopback TCP connection against a scripted
 * peer. Each case gives the peer a function that turns a request line into answers; the session
 * logs in, the communicator sends its requests, and the case compares what the peer recorded or
 * what landed in the buffer. Reads go in whole blocks of 480 bytes, so the addresses and buffer
 * sizes are built on that number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/communicator.h"
#include "device/devtext.h"
#include "integration/device/scriptdevice.h"

namespace velt {
namespace {

// i / 480 shifts the pattern from block to block, which helps to show data put in the wrong place:
// with seed 1, byte 0 is 1 and byte 480 is 98.
std::vector<std::uint8_t> memory(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 13 + seed + i / 480);
    return m;
}

// The address field of a "rdbin SEL ADDR LEN CHECK" request.
std::uint32_t requested(const std::string& req) {
    std::size_t sp = req.find(' ', 6);
    return devtext::number(req, sp + 1).value_or(0);
}

// dev comes before c, so it exists when the login starts and is destroyed after the communicator.
struct session {
    testpeers::scriptdevice dev;
    communicator c;
    explicit session(testpeers::scriptdevice::answerfn fn) : dev(std::move(fn)) {
        EXPECT_TRUE(c.tcplogin("127.0.0.1:" + std::to_string(dev.port()), "u", "p", true, false,
                               false));
    }
};

TEST(tcpread, short_read_requests_whole_blocks) {
    const auto mem = memory(4096, 1);
    session s([&](const std::string& req) {
        return std::vector<std::string>{testpeers::tcpblock(requested(req), mem)};
    });
    std::vector<std::uint8_t> dest(1440, 0xAA);
    ASSERT_TRUE(s.c.readmemory(communicator::memory::registers, 960, 1024, dest));
    // 1024 bytes need three blocks, 3 * 480 = 1440, hence the larger buffer.
    EXPECT_EQ(s.dev.requests(),
              (std::vector<std::string>{"rdbin 3 960 480 163", "rdbin 3 1440 480 131",
                                        "rdbin 3 1920 480 99"}));
    EXPECT_EQ(0, std::memcmp(dest.data(), mem.data() + 960, 1440));
}

TEST(tcpread, survives_untrusted_answers) {
    // Every answer comes with noise: a lying length field, a start tag alone, a block for an
    // address below the read, one past its end, one between two blocks, a bad checksum, and the
    // previous block again.
    const std::uint32_t base = 65536;
    const auto mem = memory(base + 20 * 480, 7);
    std::uint32_t previous = 0;
    session s([&](const std::string& req) {
        std::uint32_t adr = requested(req);
        std::string good = testpeers::tcpblock(adr, mem);
        std::string wronglength = good;
        // The opening tag and its space take nine characters, so the length field 480 starts at
        // index 9.
        wronglength.replace(9, 3, "481");
        std::vector<std::string> out = {
            wronglength,
            "<bindata 480 " + std::to_string(adr) + ">AAAA",
            testpeers::tcpblock(base - 480, mem),
            testpeers::tcpblock(base + 20 * 480, mem),
            testpeers::tcpblock(adr + 240, mem),
            testpeers::tcpblock(adr, mem, 0, 1),
            good,
        };
        if (previous) out.push_back(testpeers::tcpblock(previous, mem));
        previous = adr;
        return out;
    });
    std::vector<std::uint8_t> dest(10 * 480, 0);
    ASSERT_TRUE(s.c.readmemory(communicator::memory::data, base, 10 * 480, dest));
    EXPECT_EQ(0, std::memcmp(dest.data(), mem.data() + base, dest.size()));
}

TEST(tcpread, refuses_a_buffer_smaller_than_the_blocks) {
    session s([](const std::string&) { return std::vector<std::string>{}; });
    std::vector<std::uint8_t> dest(1024);
    EXPECT_FALSE(s.c.readmemory(communicator::memory::registers, 0, 1024, dest));
    EXPECT_TRUE(s.dev.requests().empty());
}

TEST(tcpwrite, sends_the_register_block_and_waits_for_the_answer) {
    session s([](const std::string& req) {
        if (req.rfind("wrbin 1 258 2 ", 0) == 0) return std::vector<std::string>{"<written 258 2>"};
        return std::vector<std::string>{};
    });
    // Register 129 lies at byte address 2 * 129 = 258, and 2018, which is 0x07E2, goes out low
    // byte first as e207.
    s.c.setreg(129, 2018);
    ASSERT_TRUE(s.c.writeregisters(129, 1));
    EXPECT_EQ(s.dev.requests(), (std::vector<std::string>{"wrbin 1 258 2 238 e207"}));
}

}  // namespace
}  // namespace velt
