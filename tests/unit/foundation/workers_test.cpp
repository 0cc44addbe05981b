// Command queues, the worker loop and the status message list.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "foundation/globals.h"
#include "foundation/statusmessages.h"
#include "foundation/threads.h"
#include "foundation/workerthread.h"
#include "platform/system.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// Registers the test's main thread as already ended, so waits cover only the workers.
void registermain() {
    registermainthread();
    threadexit();
}

// Stops the started workers and waits until their loops are left.
void stopworkers() {
    running = false;
    EXPECT_TRUE(waitallthreads(3000));
    running = true;
}

TEST(Command, LogLineJoinsTheArgumentsAndHidesCredentials) {
    struct {
        command cmd;
        const char* logline;
    } cases[] = {
        {{"reload", {}, {}, 0}, "reload"},
        {{"setcurrentdevicename", {"Nord, Becken 2"}, {}, 0}, "setcurrentdevicename=Nord, Becken 2"},
        {{"checkentry", {"SN1", "", "5"}, {}, 0}, "checkentry=SN1,,5"},
        {{"sendfile", {"a\r\nb"}, {}, 0}, "sendfile=a  b"},  // one log line, whatever the text
        {{"connect", {"tcp", "host", "user", "secret,pw"}, {}, 0}, "connect=(arguments not shown)"},
        {{"read", {"host", "user", "secret"}, {}, 0}, "read=(arguments not shown)"},
        {{"changeuserpass", {"user", "secret"}, {}, 0}, "changeuserpass=(arguments not shown)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cmd.logline(), c.logline);
    EXPECT_EQ(cases[2].cmd.arg(1), "");
    EXPECT_EQ(cases[2].cmd.arg(7), "");  // missing arguments read as empty
}

TEST(Worker, RunsCommandsInOrderWithArgumentsAndBlocks) {
    testsupport::logcapture cap;
    workerthread w("testworker", "data");
    std::vector<std::string> ran;
    memblock got;
    w.addcommand("step", [&](commandcontext& c) { ran.push_back(c.arg(0) + "|" + c.arg(1)); });
    w.addcommand("nums", [&](commandcontext& c) {
        ran.push_back(std::to_string(c.number(0)) + "/" + std::to_string(c.number(1)) + "/" +
                      std::to_string(c.number(2)));
    });
    w.addcommand("block", [&](commandcontext& c) { got = c.takeblock(0); });
    w.post("step", {"one, two", "three"});
    w.post("nums", {" -12", "x"});
    w.post("step");
    w.post("bogus", {"1", "2\r\nignored"});
    w.post("block", {}, {memblock {1, 2, 3}});
    EXPECT_TRUE(w.runround());
    EXPECT_FALSE(w.runround());
    EXPECT_EQ(ran, (std::vector<std::string> {"one, two|three", "-12/0/0", "|"}));
    EXPECT_EQ(got, (memblock {1, 2, 3}));
    EXPECT_NE(cap.text().find("data 1999 error cmd: bogus=1,2  ignored\r\n"), std::string::npos);

    // Credentials of a command nobody handles stay out of the log.
    w.post("connect", {"tcp", "host", "user", "secretpw"});
    w.post("changeuserpass", {"user", "secretpw2"});
    EXPECT_TRUE(w.runround());
    EXPECT_NE(cap.text().find("error cmd: connect=(arguments not shown)\r\n"), std::string::npos);
    EXPECT_EQ(cap.text().find("secretpw"), std::string::npos);
}

TEST(Worker, SynchronousCallRunsBeforeWaitingPosts) {
    registermain();
    workerthread w("testworker", "data");
    std::vector<std::string> order;
    std::mutex m;
    std::atomic<bool> release {false};
    w.addcommand("slow", [&](commandcontext&) {
        while (!release) platform::sleepms(1);
        std::lock_guard<std::mutex> g(m);
        order.push_back("slow");
    });
    w.addcommand("later", [&](commandcontext&) {
        std::lock_guard<std::mutex> g(m);
        order.push_back("later");
    });
    w.addcommand("getlist", [&](commandcontext& c) {
        {
            std::lock_guard<std::mutex> g(m);
            order.push_back("getlist");
        }
        c.settext("01-02-2024\n");
    });
    w.addcommand("status", [&](commandcontext& c) { c.setvalue(static_cast<int32_t>(c.number(0)) * 2); });
    w.addcommand("silent", [&](commandcontext&) {});
    w.start();
    w.post("slow");
    platform::sleepms(20);  // the worker is inside "slow" now
    w.post("later");
    std::thread releaser([&] {
        platform::sleepms(50);
        release = true;
    });
    EXPECT_EQ(w.call("getlist").value_or("none"), "01-02-2024\n");
    releaser.join();
    EXPECT_EQ(w.callstatus("status", {"21"}, -1), 42);
    EXPECT_EQ(w.callstatus("silent", {}, -1), -1);  // no value set: the default
    EXPECT_FALSE(w.call("silent"));             // no text set
    for (int i = 0; i < 100 && order.size() < 3; ++i) platform::sleepms(5);
    EXPECT_EQ(order, (std::vector<std::string> {"slow", "getlist", "later"}));
    stopworkers();
}

TEST(Worker, CallTimesOutAndALateResultIsDropped) {
    registermain();
    workerthread w("testworker", "comm");
    std::atomic<int> calls {0};
    w.addcommand("slow", [&](commandcontext& c) {
        platform::sleepms(150);
        c.settext("late");
        ++calls;
    });
    w.addcommand("quick", [&](commandcontext& c) { c.settext("quick"); });
    w.start();
    EXPECT_FALSE(w.call("slow", {}, {}, 30));
    EXPECT_EQ(w.call("quick").value_or(""), "quick");
    EXPECT_EQ(calls, 1);
    stopworkers();
}

TEST(Worker, CallReturnsWhenTheProgramStops) {
    registermain();
    workerthread w("testworker", "ftp ");  // never started: nothing answers
    std::thread stopper([] {
        platform::sleepms(50);
        running = false;
    });
    EXPECT_FALSE(w.call("anything", {}, {}, 60000));
    stopper.join();
    running = true;
}

TEST(Worker, PeriodicWorkRunsEveryRound) {
    workerthread w("testworker", "comm");
    int rounds = 0;
    w.setperiodic([&] { return ++rounds < 3; });
    EXPECT_TRUE(w.runround());
    EXPECT_TRUE(w.runround());
    EXPECT_FALSE(w.runround());
}

TEST(Statusmessages, KeepsTheLastTenAndRemovesNewest) {
    statusmessagelist l;
    EXPECT_FALSE(l.changed());
    for (int i = 1; i <= 11; ++i) l.add("|Meldung| %d", i);
    EXPECT_TRUE(l.takechanged());
    EXPECT_FALSE(l.takechanged());
    std::vector<std::string> lines = l.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines.front().find("|Meldung| 2</td>"), std::string::npos);  // the first one fell out
    EXPECT_NE(lines.back().find("|Meldung| 11</td>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        lines.back(), std::regex("^<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                                 "[0-9]{2}:[0-9]{2}:[0-9]{2}&nbsp;</td><td>\\|Meldung\\| 11</td></tr></table>$")));
    EXPECT_FALSE(l.removenewest("Block"));
    EXPECT_TRUE(l.removenewest("Meldung| 11"));
    EXPECT_EQ(l.lines().size(), 9u);
    l.addtext(std::string(5000, 'x'));  // cut to the slot size
    EXPECT_LE(l.lines().back().size(), statusmessagelist::maxlength);
    EXPECT_NE(l.lines().back().find("</td></tr></table>"), std::string::npos);
}

TEST(Statusmessages, TextFormResolvesEveryEntityOnce) {
    struct {
        const char* html;
        bool stripmarks;
        const char* text;
    } cases[] = {
        {"<table border=\"0\"><tr><td>53&#37;</td><td>x</td></tr></table>", false, "53%x"},
        {"10:00:00&nbsp;|Ger&auml;t| &quot;A&amp;B&quot; &lt;b&gt;", true, "10:00:00 Gerät \"A&B\" <b>"},
        {"&amp;lt; stays one level &#x41;&#160;&#38;", false, "&lt; stays one level A &"},
        {"R&D &unknown; &#0; &#xZZ; a|b", false, "R&D &unknown; &#0; &#xZZ; a|b"},
    };
    for (const auto& c : cases) EXPECT_EQ(statusplaintext(c.html, c.stripmarks), c.text) << c.html;
}

}  // namespace
}  // namespace velt
