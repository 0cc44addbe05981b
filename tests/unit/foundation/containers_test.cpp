// linebuffer, stringline, textgenerator and the line reader.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/linebuffer.h"
#include "foundation/stringline.h"
#include "foundation/textgenerator.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// Text after the first line break is dropped, not queued as another line, and a carriage return
// before the break goes too. gets on an empty buffer returns no value.
TEST(Linebuffer, StoresOnlyTheFirstLine) {
    linebuffer b;
    b.puts("a\r\nb");
    b.puts("c\nd");
    EXPECT_EQ(b.gets().value(), "a");
    EXPECT_EQ(b.gets().value(), "c");
    EXPECT_FALSE(b.gets());
}

TEST(Linebuffer, GrowsAtCapacityMinusOneAndKeepsOrder) {
    testsupport::logcapture cap;
    linebuffer b;
    // Move the ring's read position so the growth has to unwrap it.
    for (int i = 0; i < 500; ++i) b.puts("x");
    // Reading position and writing position now both stand at 500, so the lines that follow run
    // past the end of the 1000 slots and continue at the front.
    for (int i = 0; i < 500; ++i) b.gets();
    for (int i = 0; i < 999; ++i) b.puts(std::to_string(i));
    EXPECT_EQ(b.capacity(), 1000u);
    // The buffer held 999 lines without growing; the thousandth doubles it.
    b.puts("999");
    EXPECT_EQ(b.capacity(), 2000u);
    EXPECT_NE(cap.text().find("lbuf 1999 increase lnbuf=>2000"), std::string::npos);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b.gets().value(), std::to_string(i));
    EXPECT_FALSE(b.gets());
    // The mark is the most lines held at once, 1000, not the 1500 put in altogether.
    EXPECT_EQ(b.highwater(), 1000u);
}

TEST(Linebuffer, PutFirstIsTakenNext) {
    linebuffer b;
    b.puts("second");
    b.putfirst("first");
    EXPECT_EQ(b.gets().value(), "first");
    EXPECT_EQ(b.gets().value(), "second");
    // On an empty, unused buffer too.
    linebuffer e;
    e.putsfirst_nomutex("only");
    EXPECT_EQ(e.gets().value(), "only");
}

TEST(Linebuffer, ManyThreadsLoseNothing) {
    linebuffer b;
    constexpr int perthread = 3000;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&b, t] {
            for (int i = 0; i < perthread; ++i) b.puts(std::to_string(t * perthread + i));
        });
    size_t got = 0;
    std::vector<bool> seen(4 * perthread);
    // Bounds the wait, since a lost line would otherwise keep the loop below running forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < seen.size()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "lines lost: " << seen.size() - got;
        if (auto l = b.gets()) {
            int v = std::stoi(*l);
            ASSERT_FALSE(seen[static_cast<size_t>(v)]);
            seen[static_cast<size_t>(v)] = true;
            ++got;
        }
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(b.count(), 0u);
}

// Each value travels with its line when sorting. join and sorttext end the last line with a
// newline even where the input had none.
TEST(Stringline, SortsCaseInsensitivelyAndJoins) {
    stringline l;
    l.addline("beta", 2);
    l.addline("Alpha", 1);
    l.addline("gamma", 3);
    l.sort();
    EXPECT_EQ(l.join(), "Alpha\nbeta\ngamma\n");
    EXPECT_EQ(l[0].value, 1u);
    EXPECT_EQ(l[2].value, 3u);

    std::string text = "b\nC\na";
    stringline::sorttext(text);
    EXPECT_EQ(text, "a\nb\nC\n");
}

TEST(Textgenerator, AppendsAndHandsOver) {
    textgenerator t;
    t.append(static_cast<const char*>(nullptr));
    t.appendf("%d-%s", 7, "x");
    t.appendline("");
    t.appendchar('z');
    EXPECT_EQ(t.str(), "7-x\nz");
    // Applies to later lines only; the newline already in the text stays as it is.
    t.setlineend("\r\n");
    t.appendline("!");
    EXPECT_EQ(t.take(), "7-x\nz!\r\n");
    EXPECT_EQ(t.length(), 0u);
    EXPECT_EQ(t.take(), "");

    std::string big(100000, 'q');
    t.append(big);  // long appends are not cut
    t.appendf("%s", big.c_str());  // formatted pieces are
    // The formatted piece is cut to one less than the buffer, which leaves room for the closing
    // zero.
    EXPECT_EQ(t.length(), big.size() + textgenerator::formatbuffer - 1);

    t.clear();
    t.append("1\n2\n3");
    t.reverselines();
    EXPECT_EQ(t.str(), "3\n2\n1");
}

}  // namespace
}  // namespace velt
