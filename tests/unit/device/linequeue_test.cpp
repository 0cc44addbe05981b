/*
 * Feeds bytes one by one into a linequeue and compares the lines that come out. serialqueue and
 * tcpqueue build it with the limits of the two connection kinds: the serial ring keeps its size
 * and long lines are cut, while the TCP ring grows and lines stay whole. The other tests cover
 * what happens when the ring, the line slots or the line bound run out.
 */
#include "device/linequeue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/serialport.h"
#include "device/tcpclient.h"

namespace velt {
namespace {

const logmodule testlog{"test"};

// Feeds all bytes before it takes the first line out, so the limits of the queue act on the whole
// input. What feed hands out through done is dropped here.
std::vector<std::string> cut(linequeue& q, const std::string& bytes, std::size_t getcut = 9999) {
    std::string done;
    for (char c : bytes) q.feed(c, done);
    std::vector<std::string> out;
    std::string line;
    while (q.getline(line, getcut)) out.push_back(line);
    return out;
}

linequeue serialqueue() {
    return linequeue({serialport::kringsize, 0, serialport::kslots, serialport::klinecut}, testlog);
}
linequeue tcpqueue() {
    return linequeue({tcpclient::kringstart, tcpclient::kringgrowth, tcpclient::kslots, 0}, testlog);
}

TEST(linequeue, line_ends_and_empty_lines) {
    // Each \r and each \n ends a line, and empty lines are dropped, so \r\n gives one line and not
    // two. In the seventh row the d has no line end yet and stays in the queue.
    struct row {
        const char* bytes;
        std::vector<std::string> lines;
    } rows[] = {
        {"abc\r\n", {"abc"}},
        {"abc\n", {"abc"}},
        {"abc\r", {"abc"}},
        {"\r", {}},
        {"\n", {}},
        {"\r\n\r\n", {}},
        {"a\rb\nc\r\nd", {"a", "b", "c"}},
        {"x\r\r\ny\n\n", {"x", "y"}},
    };
    for (const row& r : rows) {
        linequeue q = serialqueue();
        EXPECT_EQ(cut(q, r.bytes), r.lines) << r.bytes;
    }
}

TEST(linequeue, serial_lines_are_cut_to_499) {
    linequeue q = serialqueue();
    auto lines = cut(q, std::string(600, 'x') + "\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 499u);
}

TEST(linequeue, full_serial_ring_is_handed_out_instead_of_overwritten) {
    linequeue q = serialqueue();
    std::string done;
    int cuts = 0;
    // feed returns true when the full ring was handed out through done. Two rings of 5000 leave
    // 12000 - 10000 = 2000 bytes waiting.
    for (int i = 0; i < 12000; ++i)
        if (q.feed('y', done)) ++cuts;
    EXPECT_EQ(cuts, 2);  // at 5000 and 10000 bytes
    EXPECT_EQ(q.waiting(), 2000u);
}

TEST(linequeue, tcp_keeps_long_lines_whole_and_grows_its_ring) {
    linequeue q = tcpqueue();
    std::string longline(25000, 'z');
    auto lines = cut(q, longline + "\n", 99999);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 25000u);
    EXPECT_EQ(q.ringsize(), 30000u);
}

TEST(linequeue, full_queue_drops_the_oldest_line) {
    linequeue q = tcpqueue();
    std::string bytes;
    for (int i = 0; i < 1005; ++i) bytes += std::to_string(i) + "\n";
    auto lines = cut(q, bytes);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), "5");
    EXPECT_EQ(lines.back(), "1004");
}

// The TCP queue's line bound: bytes of a line that never ends stop taking memory at the bound,
// and the queue stays shut (a fault of the connection) until it is reset.
TEST(linequeue, a_line_past_the_bound_shuts_the_queue_until_reset) {
    linequeue q({tcpclient::kringstart, tcpclient::kringgrowth, tcpclient::kslots, 0, 1000}, testlog);
    std::string done;
    std::size_t most = 0;
    for (int i = 0; i < 5000; ++i) {
        EXPECT_FALSE(q.feed('x', done));
        // The peak is recorded on the way, because waiting() is back at 0 after the overflow and
        // would no longer show whether the bound was kept.
        most = std::max(most, q.waiting());
    }
    EXPECT_TRUE(q.overflowed());
    EXPECT_LE(most, 1000u);
    EXPECT_EQ(q.waiting(), 0u);
    EXPECT_TRUE(cut(q, "after\r\n").empty());  // nothing more is taken

    q.reset();
    EXPECT_FALSE(q.overflowed());
    // A line of exactly 1000 bytes still passes; its line end does not count towards the bound.
    EXPECT_EQ(cut(q, std::string(1000, 'y') + "\r\n"), std::vector<std::string>{std::string(1000, 'y')});
}

}  // namespace
}  // namespace velt
