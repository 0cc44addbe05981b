// Child processes as the window and the updater use them: the input pipe whose end the child
// reads, how it ended, and a child that ended while a process it started holds its output.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <thread>

#include "platform/childprocess.h"
#include "platform/system.h"

namespace {

using velt::platform::childprocess;
using velt::platform::childwaiter;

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

TEST(ChildProcess, OneWaitForManyChildrenEndsOnTheOutputOfAnyOrAWakeUp) {
    childprocess quiet, talker;
    // Both read their input first: silent until the parent closes it.
    ASSERT_TRUE(quiet.start("sh", {"-c", "cat"}, true));
    ASSERT_TRUE(talker.start("sh", {"-c", "cat; echo done"}, true));
    childwaiter w;
    const std::vector<childprocess*> both = {&quiet, &talker};
    EXPECT_FALSE(w.wait(both, 50));
    // A wake-up given before the wait counts, once.
    w.wake();
    EXPECT_TRUE(w.wait(both, deadlinems));
    EXPECT_FALSE(w.wait(both, 50));
    // One from another thread ends a long wait.
    std::thread waker([&] { w.wake(); });
    EXPECT_TRUE(w.wait(both, deadlinems));
    waker.join();
    // The second child's output ends it too.
    talker.closeinput();
    EXPECT_TRUE(w.wait(both, deadlinems));
    EXPECT_EQ(runout(talker), "done\n");
    quiet.closeinput();
    EXPECT_EQ(runout(quiet), "");
    // Children whose pipes are drained to their end keep it waiting no more than its time.
    EXPECT_FALSE(w.wait(both, 10));
}

}  // namespace
