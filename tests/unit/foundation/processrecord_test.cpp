// Child processes watched line by line: line assembly, ends, stop and detach without zombies.
#include "foundation/processrecord.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

#include "support/tempfolder.h"

namespace {

using clk = std::chrono::steady_clock;

// Polls until the child has ended and every line is taken (bounded).
std::vector<std::string> collect(velt::processrecord& p, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    auto until = clk::now() + limit;
    // Each round polls, takes the lines and only then asks whether the child has ended, so lines
    // brought in by the last poll are kept. On a timeout the lines gathered so far are returned
    // and the caller's comparison has to notice the gap.
    while (clk::now() < until) {
        p.poll();
        while (auto l = p.takeline()) lines.push_back(*l);
        if (p.ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// True once the process is gone: neither running nor a zombie of ours.
bool gone(int pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = clk::now() + limit;
    while (clk::now() < until) {
        // Signal 0 delivers nothing and only tests whether the pid exists. A zombie still exists,
        // so ESRCH appears only after the child has been reaped.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcessRecord, AssemblesLinesOverCrLfAndCrLfSplitAcrossReads) {
    velt::processrecord p;
    ASSERT_TRUE(p.start("sh", {"-c", "printf 'one\\r'; sleep 0.2; printf '\\ntwo\\nthr'; sleep 0.2; "
                                     "printf 'ee\\r\\n\\n\\r\\nfour\\rfive'"}));
    // The CR ends "one", and the LF arriving 0.2 s later belongs to the same line end. "thr" and
    // "ee" join across two reads, the empty lines are not delivered, a lone CR ends "four", and
    // "five" is handed out at the end of the child although no line end follows it.
    EXPECT_EQ(collect(p), (std::vector<std::string> {"one", "two", "three", "four", "five"}));
}

TEST(ProcessRecord, ChildThatEndsAtOnceAndUnknownProgram) {
    velt::processrecord p;
    ASSERT_TRUE(p.start("true", {}));
    EXPECT_TRUE(collect(p).empty());
    EXPECT_TRUE(p.ended());
    p.stop();
    EXPECT_FALSE(p.started());
    EXPECT_FALSE(p.takeline());

    velt::processrecord missing;
    // A program that cannot be found is reported by start() itself, and the record stays
    // unstarted.
    EXPECT_FALSE(missing.start("veltconnect-no-such-program", {}));
    EXPECT_FALSE(missing.started());
}

TEST(ProcessRecord, StandardErrorNeverBlocksTheChildAndStandardInputIsEmpty) {
    velt::processrecord p;
    // 2 MB on standard error would fill any pipe; then a line that reads standard input.
    ASSERT_TRUE(p.start("sh", {"-c", "head -c 2000000 /dev/zero | tr '\\0' 'e' >&2; "
                                     "read x || echo stdin-empty; echo done"}));
    // Both streams come out of the same takeline(), so they are separated here by content.
    std::vector<std::string> lines = collect(p, std::chrono::seconds(60)), out;
    size_t errbytes = 0;
    for (const std::string& l : lines) {
        // The error text has no line end and may arrive in several pieces, so its bytes are added
        // up instead of comparing one line.
        if (l.find_first_not_of('e') == std::string::npos) errbytes += l.size();
        else out.push_back(l);
    }
    EXPECT_EQ(out, (std::vector<std::string> {"stdin-empty", "done"}));
    EXPECT_EQ(errbytes, 2000000u);
}

TEST(ProcessRecord, StopEndsEvenAChildThatIgnoresTermAndLeavesNoZombie) {
    velt::processrecord p;
    // The shell prints "ready" only after TERM is ignored. Stopping before that line arrives could
    // end the child with the plain signal and miss the case under test.
    ASSERT_TRUE(p.start("sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}));
    auto until = clk::now() + std::chrono::seconds(20);
    std::optional<std::string> first;
    while (!first && clk::now() < until) {
        p.poll();
        first = p.takeline();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // value_or turns a timeout into a failed comparison instead of an exception.
    ASSERT_EQ(first.value_or(""), "ready");
    // The pid is read while the child is still attached, since after stop() the record no longer
    // counts as started.
    const int pid = p.pid();
    p.stop();
    EXPECT_TRUE(gone(pid));
    EXPECT_FALSE(p.started());
}

TEST(ProcessRecord, DetachLetsTheChildFinishItsOutputAndReapsIt) {
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string mark = (dir / "finished").string();
    velt::processrecord p;
    // Writes after the detach: with its pipe closed it would die of SIGPIPE before the mark.
    ASSERT_TRUE(p.start("sh", {"-c", "sleep 0.3; i=0; while [ $i -lt 2000 ]; do echo line $i; i=$((i+1)); done; "
                                     "touch '" + mark + "'"}));
    const int pid = p.pid();
    p.detach();
    EXPECT_FALSE(p.started());
    // The child has to be reaped although the record has let go of it, otherwise it would remain
    // as a zombie and gone() would time out.
    EXPECT_TRUE(gone(pid));
    // touch is the last command of the script, so once the process is gone the mark tells whether
    // all 2000 lines could be written.
    EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace
