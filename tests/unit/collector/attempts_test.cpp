// Collection records: one line each, read back whole, a cut line skipped, old days rotated away.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "collector/attempts.h"
#include "support/tempfolder.h"

namespace velt::collector {
namespace {

constexpr int64_t dayms = 86400000;
constexpr int64_t t0 = 1780000000000;  // 2026-05-28

// Results other than ok get exit code 4. The name holds a comma and a non-ASCII letter, so each
// record tests the escaping even without a reason text.
attempt sample(int64_t start, attemptresult r, std::string reason = "") {
    attempt a;
    a.start = start;
    a.end = start + 4321;
    a.serial = "SK4_1902_0042";
    a.name = "Kläranlage, Zulauf";
    a.address = "10.0.0.7:2323";
    a.result = r;
    a.exitcode = r == attemptresult::ok ? 0 : 4;
    a.reason = std::move(reason);
    a.newevents = 17;
    a.bytes = 98765;
    a.clockdiff = -75;
    a.clockset = true;
    return a;
}

TEST(attempts, aRecordReadsBackAsItWasWrittenWhateverItsTextsHold) {
    const attempt rows[] = {
        sample(t0, attemptresult::ok),
        sample(t0, attemptresult::refused, "the login as admin was not accepted, wrong user or password"),
        [] {
            // The reason combines a line break, the field separator and a percent sign, while the
            // clock difference is left unset, so an absent value must read back as absent and not
            // as 0.
            attempt a = sample(t0, attemptresult::crashed, "line\nbreak,comma%percent");
            a.clockdiff.reset();
            a.clockset = false;
            a.exitcode = -11;
            return a;
        }(),
    };
    for (const attempt& a : rows) {
        const std::string line = formatattempt(a);
        // The one newline is the end of the record; a second would split it in two when the file
        // is read by lines.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        const auto back = parseattempt(line);
        ASSERT_TRUE(back.has_value()) << line;
        attempt want = a;
        // Line breaks are the one thing not restored: "line\nbreak" comes back as "line break",
        // while comma and percent return unchanged.
        std::replace(want.reason.begin(), want.reason.end(), '\n', ' ');
        EXPECT_EQ(*back, want) << line;
    }
    // In order: nothing, too few fields, a start that is no number, an unknown result, and an
    // empty last field.
    for (const char* bad : {"", "1,2,3", "x,2,s,n,a,ok,0,,0,0,,0", "1,2,s,n,a,maybe,0,,0,0,,0", "1,2,s,n,a,ok,0,,0,0,,"})
        EXPECT_FALSE(parseattempt(bad).has_value()) << bad;
}

TEST(attempts, theStoreAppendsPerDayReadsSinceAndRotatesOldDays) {
    testsupport::tempfolder dir;
    const attemptstore store(dir.path());
    // One record lies five days past the keeping time, the other 89 days back and still inside it.
    const int64_t old = t0 - int64_t(keepdays + 5) * dayms, kept = t0 - 89 * dayms;
    for (int64_t start : {old, kept, t0, t0 + 1000}) ASSERT_TRUE(store.append(sample(start, attemptresult::ok)));
    struct stat st {};
    ASSERT_EQ(::stat(store.folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(store.folder())) {
        ++files;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
    // Four records make three files because t0 is 20:26:40 UTC and t0 + 1000 is just one second
    // later, on the same day.
    EXPECT_EQ(files, 3u);

    // A writer killed in the middle leaves a cut last line: it is skipped, the others stay.
    const std::string today = [&] {
        // The file is found by a start time it contains, so the test does not depend on how day
        // files are named.
        for (const auto& e : std::filesystem::directory_iterator(store.folder()))
            if (testsupport::readfile(e.path()).find(std::to_string(t0 + 1000)) != std::string::npos)
                return e.path().string();
        return std::string();
    }();
    ASSERT_FALSE(today.empty());
    // Thirty characters cover the two 13-digit times with their commas and two letters of the
    // serial, and no newline.
    testsupport::writefile(today, testsupport::readfile(today) + formatattempt(sample(t0 + 2000, attemptresult::ok)).substr(0, 30));

    EXPECT_EQ(store.read(0).size(), 4u);
    // The limit is inclusive: the record starting exactly at t0 is returned, and the older one
    // comes first.
    const auto recent = store.read(t0);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].start, t0);
    EXPECT_EQ(recent[1].start, t0 + 1000);

    // The current time is passed in, so the result does not depend on the day the test runs.
    EXPECT_EQ(store.rotate(t0), 1u);
    const auto left = store.read(0);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].start, kept);
}

}  // namespace
}  // namespace velt::collector
