/*
 * Runs the log end to end and judges it by the files and text it leaves behind. Tests that need
 * output hold a logcapture, write through the shared module log_, and compare text() or
 * currentlogfile() with what they expect. The log switch, data folder, current file and log clock
 * belong to the whole process, so a test that changes one directly also puts it back. Two
 * hand-driven clocks, fakenow() and ratedclock(), let hour changes and rate windows be tested
 * without waiting.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "foundation/clock.h"
#include "foundation/threads.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// The tag fills a four-character column, so the trailing blank belongs to it. In the output it is
// followed by the separating space, hence the two spaces in "web  0001".
const logmodule log_ {"web "};

TEST(Log, LineLayout) {
    testsupport::logcapture cap;
    // The registered thread is printed as 0001. The std::thread below never registers and comes
    // out as 1999.
    registermainthread();
    log_("hello %d", 42);
    const logmodule longtag {"toolong"};
    longtag("cut tag");
    std::thread([] { log_("from outside"); }).join();
    std::string text = cap.text();
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^[0-3][0-9]\\.[01][0-9]\\.20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9] {1,12}[0-9]{1,12} "
                         "web  0001 hello 42\r\n")))
        << text;
    // The milliseconds column is 12 wide.
    EXPECT_EQ(text.find(" web "), 19u + 1u + 12u);
    // The tag "toolong" is cut to its first four characters, which keeps the columns aligned.
    EXPECT_NE(text.find(" tool 0001 cut tag\r\n"), std::string::npos);
    EXPECT_NE(text.find(" web  1999 from outside\r\n"), std::string::npos);
}

TEST(Log, NothingWithoutLoggingOrDataFolder) {
    testsupport::tempfolder dir;
    // A file still open from earlier logging has to be closed first, otherwise currentlogfile()
    // below could still name it.
    closelogfile();
    process().appdatadir = dir.path();
    filelogging = false;
    log_("dropped");
    EXPECT_FALSE(platform::pathexists(dir / "log"));
    filelogging = true;
    // This is the reverse case: logging is on, but there is no data folder to put a file in, so
    // the line is dropped and no file gets opened.
    process().appdatadir.clear();
    log_("dropped too");
    EXPECT_EQ(currentlogfile(), "");
    filelogging = false;
}

TEST(Log, NameClashesGetACounter) {
    testsupport::logcapture cap;
    std::string logdir = cap.dir().path() + "/log";
    platform::makedir(logdir);
    // Occupy the names of this second and the next two (the line may fall into any of them).
    std::time_t now = std::time(nullptr);
    std::vector<std::string> bases;
    // With both the plain name and "_0" taken for each candidate second, the first free name ends
    // in "_1", whichever of the three seconds the log picks.
    for (int d = 0; d < 3; ++d) {
        std::tm tm = platform::localtimeof(now + d);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d_%H%M%S", &tm);
        bases.push_back(logdir + "/" + name);
        testsupport::writefile(bases.back() + ".txt", "");
        testsupport::writefile(bases.back() + "_0.txt", "");
    }
    log_("third start within a second");
    std::string file = currentlogfile();
    bool suffixed = false;
    for (const std::string& b : bases) suffixed = suffixed || file == b + "_1.txt";
    EXPECT_TRUE(suffixed) << file;
    EXPECT_NE(testsupport::readfile(file).find("third start within a second"), std::string::npos);
}

clocktime fakeclock;
clocktime fakenow() { return fakeclock; }

TEST(Log, EveryClockHourStartsANewFile) {
    testsupport::logcapture cap;
    // Starting from a real time fills the fields that are not set below. The fixed ones make the
    // file names predictable.
    fakeclock = clocknow();
    fakeclock.year = 2024;
    fakeclock.month = 5;
    fakeclock.day = 22;
    fakeclock.hour = 10;
    fakeclock.minute = 59;
    fakeclock.second = 59;
    setlogclock(fakenow);
    log_("before the hour");
    std::string first = currentlogfile();
    log_("same hour");
    EXPECT_EQ(currentlogfile(), first);
    // The file changes with the line that is logged after the clock moved, not at the moment the
    // hour changes. That is why each currentlogfile() call follows a log_ call.
    fakeclock.hour = 11;
    fakeclock.minute = 0;
    fakeclock.second = 0;
    log_("after the hour");
    std::string second = currentlogfile();
    fakeclock.day = 23;  // the same hour a day later is another hour too
    log_("next day");
    std::string third = currentlogfile();
    // The clock hook outlives the test, so it is taken out before the checks and later tests do
    // not log with the date of 2024.
    setlogclock(nullptr);
    std::string dir = cap.dir().path() + "/log/";
    EXPECT_EQ(first, dir + "20240522_105959.txt");
    EXPECT_EQ(second, dir + "20240522_110000.txt");
    EXPECT_EQ(third, dir + "20240523_110000.txt");
    EXPECT_NE(testsupport::readfile(first).find("22.05.2024 10:59:59"), std::string::npos);
    EXPECT_EQ(testsupport::readfile(first).find("after the hour"), std::string::npos);
    EXPECT_NE(testsupport::readfile(second).find("22.05.2024 11:00:00"), std::string::npos);
}

TEST(Log, OverlongLinesAreCut) {
    testsupport::logcapture cap;
    std::string big(70000, 'x');
    log_("%s", big.c_str());
    log_("after");
    std::string text = cap.text();
    size_t first = text.find("\r\n");
    // The limit covers the whole line: time stamp, tag, cut text and the final CR LF together fill
    // exactly logbuffersize bytes. The next line must still arrive complete.
    EXPECT_EQ(first + 2, logbuffersize);
    EXPECT_NE(text.find("after\r\n", first), std::string::npos);
}

TEST(Log, LinesNeverInterleave) {
    testsupport::logcapture cap;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([t] {
            // Each thread repeats its own letter 200 times. Text from another thread inside a line
            // would mix letters or break the prefix, and the pattern below accepts a run of one
            // letter only.
            for (int i = 0; i < 200; ++i) log_("thread %d line %d %s", t, i, std::string(200, 'a' + t).c_str());
        });
    for (auto& t : ts) t.join();
    std::string text = cap.text();
    std::regex line("^.{19} {0,12}[0-9]+ web  1999 thread ([0-3]) line [0-9]+ (a+|b+|c+|d+)$");
    size_t n = 0, pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string l = text.substr(pos, end - pos);
        ASSERT_TRUE(std::regex_match(l, line)) << l;
        pos = end + 2;
        ++n;
    }
    // 4 threads with 200 lines each give 800, so no line was lost either.
    EXPECT_EQ(n, 800u);
}

TEST(Log, LastErrorText) {
    testsupport::logcapture cap;
    // Set only after the capture exists, because the file calls of its setup could overwrite
    // errno.
    errno = ENOENT;
    log_.lasterror();
    EXPECT_NE(cap.text().find("No such file or directory err=2 2 0x2\r\n"), std::string::npos);
}

uint32_t ratedms = 0;
uint32_t ratedclock() { return ratedms; }

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Log, RatedLinesAreBoundedAndTheRestCounted) {
    testsupport::logcapture cap;
    ratedms = 0xffffff00u;  // the window wraps with the clock
    // Allows 3 lines per window of 1000 ms. Of the ten calls below, three are written and seven
    // are counted.
    ratedlog rated(log_, 3, 1000, ratedclock);
    for (int i = 0; i < 10; ++i) rated("refused %d", i);
    EXPECT_EQ(count(cap.text(), "refused "), 3u);
    EXPECT_EQ(rated.leftout(), 7u);
    // Inside the window nothing more; after it, the count comes first, then the new line.
    ratedms += 999;
    // At 999 ms the window is still open: flush() stays silent and the late line becomes the
    // eighth one left out. The clock has wrapped by now, from 0xffffff00 to 743, so elapsed time
    // must be taken as an unsigned difference.
    rated.flush();
    rated("refused late");
    EXPECT_FALSE(cap.has("left out"));
    ratedms += 1;
    rated("refused next");
    std::string text = cap.text();
    ASSERT_NE(text.find("8 lines like these left out"), std::string::npos) << text;
    EXPECT_LT(text.find("8 lines like these left out"), text.find("refused next"));
    // A quiet spell: flush() reports the rest without a new line.
    for (int i = 0; i < 5; ++i) rated("again %d", i);
    ratedms += 1000;
    rated.flush();
    EXPECT_TRUE(cap.has("3 lines like these left out"));
    // leftout() is a running total, 8 + 3 = 11. Reporting a count in the log does not reset it.
    EXPECT_EQ(rated.leftout(), 11u);
}

}  // namespace
}  // namespace velt
