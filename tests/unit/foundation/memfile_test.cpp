/*
 * Exercises an in-memory file store through its public calls: saving, replacing, reading, expiry,
 * deletion by prefix and the limits on names and file count. Each test builds its own
 * memfilestore, so no files carry over between tests. Expiry depends on the order of calls, since
 * an outdated file stays visible until another save sweeps it out. The last test runs the calls
 * from several threads and then compares the byte total with the sum of the single files.
 */
#include "foundation/memfile.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/system.h"
#include "support/logcapture.h"

namespace velt {
namespace {

TEST(Memfile, SaveReplaceDelete) {
    memfilestore s;
    // The explicit length keeps the zero byte in the content. Built from the bare literal, the
    // string would end after "x".
    EXPECT_TRUE(s.save("a.pdf", std::string("x\0y", 3)));
    EXPECT_TRUE(s.exists("a.pdf"));
    EXPECT_FALSE(s.exists("A.pdf"));  // names are case-sensitive
    EXPECT_EQ(s.size("a.pdf"), 3u);
    auto held = s.data("a.pdf");
    ASSERT_TRUE(held);
    EXPECT_TRUE(s.save("a.pdf", "longer"));
    EXPECT_EQ(s.count(), 1u);
    EXPECT_EQ(s.totalbytes(), 6u);
    // A reader keeps its bytes while the file is replaced and deleted.
    EXPECT_EQ(*held, std::string("x\0y", 3));
    EXPECT_EQ(*s.data("a.pdf"), "longer");
    EXPECT_TRUE(s.remove("a.pdf"));
    EXPECT_FALSE(s.remove("a.pdf"));
    // A missing file reports size 0, just like an empty one, so exists() or data() is needed to
    // tell them apart.
    EXPECT_EQ(s.size("a.pdf"), 0u);
    EXPECT_FALSE(s.data("a.pdf"));
    EXPECT_EQ(s.totalbytes(), 0u);
    EXPECT_FALSE(s.save("", "x"));
}

TEST(Memfile, ExpiredFilesGoWithTheNextSave) {
    testsupport::logcapture cap;
    memfilestore s;
    // The third argument is the lifetime in milliseconds, and 0 means the file does not expire.
    s.save("short", "12345", 50);
    s.save("forever", "abc", 0);
    EXPECT_TRUE(s.exists("short"));
    platform::sleepms(80);
    EXPECT_TRUE(s.exists("short"));  // only a save sweeps
    s.save("next", "z");
    EXPECT_FALSE(s.exists("short"));
    EXPECT_TRUE(s.exists("forever"));
    std::string log = cap.text();
    EXPECT_NE(log.find("memf 1999 delete old memfile short 5 bytes"), std::string::npos);
    EXPECT_NE(log.find("forever                                   3 bytes t="), std::string::npos);
    EXPECT_NE(log.find("total size 3 bytes"), std::string::npos);  // before "next" is stored
}

TEST(Memfile, DelWildcardAndFullStore) {
    testsupport::logcapture cap;
    memfilestore s;
    s.save("sess1_a", "1");
    s.save("sess1_b", "2");
    s.save("sess2_a", "3");
    // Despite the name, the argument is a plain prefix without a star. Both "sess1_" files match,
    // and the return value is the number deleted.
    EXPECT_EQ(s.delwildcard("sess1_"), 2u);
    EXPECT_TRUE(s.exists("sess2_a"));
    EXPECT_EQ(s.delwildcard("nothing"), 0u);
    std::string log = cap.text();
    EXPECT_NE(log.find("delwildcard sess1_: sess1_a"), std::string::npos);
    EXPECT_NE(log.find("file not found: nothing*"), std::string::npos);

    // Starts at the current count of one, so the loop fills exactly the slots that are left.
    for (size_t i = s.count(); i < memfilestore::maxfiles; ++i) ASSERT_TRUE(s.save("f" + std::to_string(i), "x"));
    EXPECT_FALSE(s.save("onemore", "x"));
    EXPECT_NE(cap.text().find("fatal: could not save onemore"), std::string::npos);
    // Replacing an existing name needs no new slot and therefore works in a full store.
    EXPECT_TRUE(s.save("f100", "replace still works"));
    s.remove("f100");
    EXPECT_TRUE(s.save("onemore", "a freed slot is reused"));
}

TEST(Memfile, NamesAreCutAt299) {
    memfilestore s;
    std::string longname(400, 'n');
    EXPECT_TRUE(s.save(longname, "x"));
    // The lookup uses the shortened name, which shows that the first 299 characters are what the
    // store kept.
    EXPECT_TRUE(s.exists(std::string(299, 'n')));
}

TEST(Memfile, ParallelUse) {
    memfilestore s;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&s, t] {
            for (int i = 0; i < 300; ++i) {
                std::string n = "t" + std::to_string(t) + "_" + std::to_string(i % 20);
                // Every third save expires after 1 ms, so saves in other threads sweep such files
                // while their owner is still working with them.
                s.save(n, std::string(static_cast<size_t>(i), 'x'), i % 3 ? 0 : 1);
                if (auto d = s.data(n)) (void)d->size();
                // The prefix "t0_1" matches "t0_1" and also "t0_10" to "t0_19", so one call can
                // delete up to eleven files.
                if (i % 7 == 0) s.delwildcard("t" + std::to_string(t) + "_1");
            }
        });
    for (auto& t : ts) t.join();
    uint64_t sum = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 20; ++i) sum += s.size("t" + std::to_string(t) + "_" + std::to_string(i));
    // Which files survive depends on timing, so only the sum is checked. Deleted names add 0, and
    // expired files not yet swept count on both sides.
    EXPECT_EQ(sum, s.totalbytes());
}

}  // namespace
}  // namespace velt
