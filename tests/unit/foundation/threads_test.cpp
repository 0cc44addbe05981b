// Thread registry.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "foundation/globals.h"
#include "foundation/threads.h"
#include "platform/system.h"
#include "support/logcapture.h"

namespace velt {
namespace {

TEST(Threads, RegistryNumbersNamesAndExit) {
    testsupport::logcapture cap;
    registermainthread();
    EXPECT_EQ(threadnumber(), 1);
    std::atomic<int> seen {0};
    int n = startthread([&] {
        namethread("testthread");
        seen = threadnumber();
        threadexit();
    });
    EXPECT_EQ(n, 2);
    for (int i = 0; i < 200 && seen == 0; ++i) platform::sleepms(5);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(threadname(2), "testthread");
    // An unregistered thread logs as 1999 and its end report changes nothing.
    std::thread plain([] {
        EXPECT_EQ(threadnumber(), unregisteredthread);
        threadexit();
    });
    plain.join();
    namethread("mainthread");
    threadexit();
    EXPECT_TRUE(waitallthreads(2000));
    std::string log = cap.text();
    EXPECT_TRUE(std::regex_search(log, std::regex("main 0001 thread 2=[0-9]+ fkt=[0-9a-f]+ hp=0\r\n")));
    EXPECT_TRUE(std::regex_search(log, std::regex("main 0002 exit 2 ([0-9]+) [0-9a-f]+ testthread\r\n")));
    EXPECT_TRUE(std::regex_search(log, std::regex("main 0001 exit 1 [0-9]+ [0-9a-f]+ mainthread\r\n")));
}

TEST(Threads, WaitReportsAThreadThatNeverEnds) {
    testsupport::logcapture cap;
    registermainthread();
    threadexit();
    std::atomic<bool> stop {false};
    startthread([&] {
        while (!stop) platform::sleepms(5);
        threadexit();
    });
    EXPECT_FALSE(waitallthreads(1100));
    EXPECT_FALSE(waitallthreads(5));  // below one round: false at once
    std::vector<threadslot> left = runningthreads();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].number, 2);
    std::string log = cap.text();
    size_t reports = 0;
    for (size_t p = log.find("not exited: 2"); p != std::string::npos; p = log.find("not exited: 2", p + 1)) ++reports;
    EXPECT_EQ(reports, 2u);  // rounds 0 and 100 (once a second); the short wait has no round
    stop = true;
    EXPECT_TRUE(waitallthreads(2000));
}

// The wait at shutdown holds until every started thread has left its routine, not only until
// it reported its end: what the routine still does after the report (destroying what it holds)
// must be over before the program's global objects go.
TEST(Threads, WaitHoldsUntilTheRoutinesHaveReturned) {
    testsupport::logcapture cap;
    registermainthread();
    threadexit();
    std::atomic<int> left {0};
    for (int i = 0; i < 3; ++i)
        startthread([&] {
            threadexit();
            platform::sleepms(100);  // the work after the end report
            ++left;
        });
    EXPECT_TRUE(waitallthreads(10000));
    EXPECT_EQ(left, 3);
    // A routine that never reports its end has ended all the same once it returned.
    startthread([] {});
    EXPECT_TRUE(waitallthreads(10000));
}

// A stop wakes every sleeper at once; a new start (a test's next case) lowers it again.
TEST(Threads, AStopEndsSleepsAtOnce) {
    registermainthread();
    threadexit();
    std::atomic<int> woke {0};
    for (int i = 0; i < 3; ++i)
        startthread([&] {
            if (!running.sleep(600000)) ++woke;
        });
    running = false;
    EXPECT_TRUE(waitallthreads(20000));  // a watchdog far below the sleeps' ten minutes
    EXPECT_EQ(woke, 3);
    running = true;
    EXPECT_TRUE(running.sleep(1));
}

TEST(Threads, ExceptionInARoutineIsCaught) {
    testsupport::logcapture cap;
    registermainthread();
    threadexit();
    startthread([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(waitallthreads(2000));
    EXPECT_NE(cap.text().find("thread 2 ended by exception: boom"), std::string::npos);
}

TEST(Threads, InteractiveModeRaisesTimerPrecisionOnce) {
    testsupport::logcapture cap;
    EXPECT_FALSE(interactivemode());
    enterinteractivemode();
    enterinteractivemode();
    EXPECT_TRUE(interactivemode());
    resettimerprecision();
    std::string log = cap.text();
    EXPECT_EQ(log.find("1999 set high timer precision 1 ms"), log.rfind("1999 set high timer precision 1 ms"));
    EXPECT_NE(log.find("1999 set high timer precision 1 ms"), std::string::npos);
    EXPECT_NE(log.find("reset high timer precision 1 ms"), std::string::npos);
}

}  // namespace
}  // namespace velt
