// Child processes as the window and the updater use them: the input pipe whose end the child
// reads, how it ended, and a child that ended while a process it started holds its output.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "platform/childprocess.h"
#include "platform/system.h"

namespace {

using velt::platform::childprocess;

constexpr uint64_t deadlinems = 30000;  // a bound for a stuck child, never reached when right

// Reads until the child is finished (or the deadline); returns its standard output.
std::string runout(childprocess& p) {
    std::string out, err;
    const uint64_t until = velt::platform::tickms() + deadlinems;
    while (!p.finished() && velt::platform::tickms() < until) {
        p.waitoutput(100);
        p.readavailable(out, err, 1 << 16);
    }
    return out;
}

TEST(ChildProcess, InputPipeAndExitStatus) {
    struct {
        const char* script;
        bool inputpipe;
        const char* out;
        int status;
    } cases[] = {
        // The child reads its input to the end, which comes when the parent closes it.
        {"cat; echo ended", true, "ended\n", 0},
        // Without the pipe its input is empty at once.
        {"cat; echo ended", false, "ended\n", 0},
        {"exit 3", false, "", 3},
        {"kill -TERM $$", false, "", -SIGTERM},
    };
    for (const auto& c : cases) {
        childprocess p;
        ASSERT_TRUE(p.start("sh", {"-c", c.script}, c.inputpipe)) << c.script;
        if (c.inputpipe) {
            // Still reading: nothing comes before the input ends.
            EXPECT_FALSE(p.waitoutput(50)) << c.script;
            p.closeinput();
        }
        EXPECT_EQ(runout(p), c.out) << c.script;
        EXPECT_TRUE(p.finished());
        EXPECT_EQ(p.exitstatus(), c.status) << c.script;
    }
}

TEST(ChildProcess, EndedWhileItsHelperHoldsTheOutput) {
    childprocess p;
    ASSERT_TRUE(p.start("sh", {"-c", "sleep 60 & echo started"}));
    const uint64_t until = velt::platform::tickms() + deadlinems;
    while (!p.ended() && velt::platform::tickms() < until) p.waitoutput(100);
    EXPECT_TRUE(p.ended());
    EXPECT_FALSE(p.finished());  // the sleep still holds the pipes
    EXPECT_EQ(p.exitstatus(), 0);
    ::kill(-p.pid(), SIGKILL);  // the child's process group: the sleep
    p.stop();
}

}  // namespace
