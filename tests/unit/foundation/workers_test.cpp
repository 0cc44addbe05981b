// Command queues, the worker loop and the status message list.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "foundation/globals.h"
#include "foundation/statusmessages.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "foundation/workerthread.h"
#include "platform/system.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// Registers the test's main thread as already ended, so waits cover only the workers.
void registermain() {
    // Call this before starting a worker in a test that will later wait for all threads.
    registermainthread();
    // Without this end report waitallthreads would also wait for the main thread, which is the one
    // doing the waiting, and stopworkers would get false after its 3000 ms.
    threadexit();
}

// Stops the started workers and waits until their loops are left.
void stopworkers() {
    // This has to come before the wait: the flag going down is what makes the worker loops leave.
    running = false;
    EXPECT_TRUE(waitallthreads(3000));
    // The flag is global, so it goes up again for the next test, but only after the wait; raised
    // earlier, a loop that had not looked yet would simply go on.
    running = true;
}

TEST(Command, LogLineShowsTheFieldsAndHidesCredentials) {
    // The password contains a comma, the character that also separates logged fields, so the whole
    // argument list has to be hidden and not just one piece of it.
    cmd::connect tcp{cmd::connect::via::tcp, "host", "user", "secret,pw"};
    const std::pair<std::string, const char*> cases[] = {
        {commandlogline(cmd::reload{}), "reload"},
        {commandlogline(cmd::setcurrentdevicename{"Nord, Becken 2"}), "setcurrentdevicename=Nord, Becken 2"},
        {commandlogline(cmd::writeregsptr{6270, 3, {}}), "writeregsptr=6270,3"},
        {commandlogline(cmd::sendfile{"a\r\nb"}), "sendfile=a  b"},  // one log line, whatever the text
        {commandlogline(tcp), "connect=(arguments not shown)"},
        {commandlogline(cmd::ftpread{"host", "user", "secret", "SN", 1}), "read=(arguments not shown)"},
        {commandlogline(cmd::changeuserpass{"user", "secret"}), "changeuserpass=(arguments not shown)"},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(line, want);
}

// The commands of the test's own workers.
struct step {
    static constexpr std::string_view name = "step";
    using result = std::string;
    std::string a, b;
    // The fields are joined without escaping: step{"one, two", "three"} logs as "one, two,three".
    // That is good enough for a log line but cannot be split back into the fields.
    std::string logfields() const { return a + "," + b; }
};
struct block {
    static constexpr std::string_view name = "block";
    using result = size_t;
    memblock bytes;
};
struct unhandled {
    static constexpr std::string_view name = "unhandled";
    // Keeps the arguments out of the log. The first worker test posts this command without a
    // handler and expects "unhandled=(arguments not shown)" and no trace of the password.
    static constexpr bool secret = true;
    using result = done;
    std::string password;
};
struct later {
    static constexpr std::string_view name = "later";
    using result = int;
};
struct failing {
    static constexpr std::string_view name = "failing";
    using result = int;
};
using testworker = worker<step, block, unhandled, later, failing>;

// Only the commands a worker lists can be posted to it.
template <typename W, typename C>
concept postable = requires(W& w, C c) { w.post(std::move(c)); };
// These checks run at compile time. They hold only while post refuses a foreign command in its
// declaration; if the refusal moved into the function body, the requires expression would accept
// any command and the negated lines would stop the build.
static_assert(postable<testworker, step>);
static_assert(!postable<testworker, cmd::reload>);
static_assert(!postable<datamanagerworker, cmd::connect>);
static_assert(!postable<communicatorworker, cmd::report>);
static_assert(postable<communicatorworker, cmd::loadsavedprogram> && postable<datamanagerworker, cmd::loadsavedprogram>);

// The worker is never started here. runround is called on the test's own thread, so the handlers
// run at a known moment and the vector they fill needs no lock.
TEST(Worker, RunsCommandsInOrderAndAnswersEachTicket) {
    testsupport::logcapture cap;
    testworker w("testworker", "data");
    std::vector<std::string> ran;
    w.handle<step>([&](step& c) {
        // The bar shows where one field ends and the next begins: "one, two|three" proves that the
        // comma inside the first field did not split it.
        ran.push_back(c.a + "|" + c.b);
        return c.a + c.b;
    });
    w.handle<block>([&](block& c) { return c.bytes.size(); });
    const auto first = w.post(step{"one, two", "three"});
    const auto second = w.post(step{});
    const auto orphan = w.post(unhandled{"secretpw"});
    const auto bytes = w.post(block{memblock{1, 2, 3}});
    // Posting only queues the command; its ticket stays open until a round has run the handler.
    EXPECT_FALSE(first.ready());
    // One round takes all four queued commands and returns true; the next finds the queue empty
    // and returns false.
    EXPECT_TRUE(w.runround());
    EXPECT_FALSE(w.runround());
    EXPECT_EQ(ran, (std::vector<std::string>{"one, two|three", "|"}));
    EXPECT_EQ(first.get(), "one, twothree");
    EXPECT_EQ(second.get(), "");
    EXPECT_EQ(bytes.get(), 3u);
    // Without a handler: logged, and the ticket ends without an answer; the password stays out.
    EXPECT_TRUE(orphan.ready());
    // A ticket that ended without an answer is ready too, so ready alone does not mean success;
    // get returns an empty optional in that case.
    EXPECT_FALSE(orphan.get());
    EXPECT_NE(cap.text().find("error cmd: unhandled=(arguments not shown)\r\n"), std::string::npos);
    EXPECT_EQ(cap.text().find("secretpw"), std::string::npos);
}

TEST(Worker, AnswersLaterOrNotAtAll) {
    testsupport::logcapture cap;
    testworker w("testworker", "data");
    // Holds the answer beyond the handler's return, which keeps the matching ticket open until
    // give is called or the object is overwritten.
    answer<int> kept;
    // A handler with a second parameter gets the answer object instead of returning a value.
    // Moving it out postpones the reply; the second "later" command moves its own answer over the
    // first one.
    w.handle<later>([&](later&, answer<int>& a) { kept = std::move(a); });
    w.handle<failing>([](failing&) -> int { throw std::runtime_error("disk full"); });
    const auto deferred = w.post(later{});
    const auto failed = w.post(failing{});
    const auto dropped = w.post(later{});
    w.runround();
    EXPECT_TRUE(failed.ready());  // a handler that throws ends its ticket unanswered
    EXPECT_FALSE(failed.get());
    EXPECT_NE(cap.text().find("cmd failing failed: disk full"), std::string::npos);
    EXPECT_TRUE(deferred.ready());  // its answer was replaced by the next one's: dropped
    EXPECT_FALSE(deferred.get());
    // This ticket belongs to the second "later" command, whose answer is the one still in kept, so
    // it stays open until give(7) below.
    EXPECT_FALSE(dropped.ready());
    kept.give(7);
    kept.give(8);  // once only
    EXPECT_EQ(dropped.get(), 7);
    EXPECT_TRUE(ticket<int>().ready());  // an empty ticket never holds anything up
}

TEST(Worker, CallGoesBeforeQueuedPostsInItsOwnOrder) {
    registermain();
    testworker w("testworker", "data");
    std::vector<std::string> order;
    std::mutex m;
    // The two flags form a handshake: inside tells the test that the worker has taken "slow", and
    // release lets it go on. Between the two the queue can be filled without the worker emptying
    // it.
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    w.handle<step>([&](step& c) {
        if (c.a == "slow") {
            inside = true;
            while (!release) platform::sleepms(1);
        }
        std::lock_guard<std::mutex> g(m);
        order.push_back(c.a);
        return c.a;
    });
    w.start();
    const auto slow = w.post(step{"slow", ""});
    while (!inside) platform::sleepms(1);  // the worker is inside "slow" now
    // From here pending counts only what waits behind "slow", which the worker has already taken:
    // "queued" makes 1, "call1" 2 and "call2" 3. The loops below wait for these counts, so the
    // order of arrival is fixed.
    const auto queued = w.post(step{"queued", ""});
    std::optional<std::string> a, b;
    // call blocks until its answer comes, so each one needs its own thread while the worker is
    // held up.
    std::thread first([&] { a = w.call(step{"call1", ""}); });
    // The second call is pushed once the first one is queued: two urgent jobs then wait.
    while (w.queue().pending() < 2) platform::sleepms(1);
    std::thread second([&] { b = w.call(step{"call2", ""}); });
    while (w.queue().pending() < 3) platform::sleepms(1);
    release = true;
    // The joins come before a and b are read, since the two threads write them.
    first.join();
    second.join();
    EXPECT_EQ(a, "call1");
    EXPECT_EQ(b, "call2");
    EXPECT_EQ(queued.wait(60000), "queued");
    // Reading without the mutex is fine at this point: "queued" is the last command to run, and
    // its entry was added before its answer arrived. The calls overtake the post but keep their
    // own order.
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "call1", "call2", "queued"}));
    stopworkers();
}

TEST(Worker, CallTimesOutAndALateAnswerIsDropped) {
    registermain();
    testworker w("testworker", "comm");
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    w.handle<step>([&](step& c) {
        if (c.a == "slow")
            while (!release) platform::sleepms(1);
        ++calls;
        return c.a;
    });
    w.start();
    // The limit of 30 ms runs out while the handler still loops on release, so the call returns
    // empty although the command is being run.
    EXPECT_FALSE(w.call(step{"slow", ""}, 30));
    release = true;
    // This call must get its own "quick" and not the late "slow", which is answered first but no
    // longer has a taker.
    EXPECT_EQ(w.call(step{"quick", ""}).value_or(""), "quick");
    // Both handlers ran: a timeout ends the waiting, not the command. The count goes up before the
    // answer is given, so it is complete once "quick" is back.
    EXPECT_EQ(calls, 2);
    stopworkers();
}

TEST(Worker, CallReturnsWhenTheProgramStops) {
    registermain();
    testworker w("testworker", "ftp ");  // never started: nothing answers
    std::thread stopper([] {
        platform::sleepms(50);
        running = false;
    });
    // The stop comes after 50 ms and the limit is 60000 ms, so the call is meant to end through
    // the running flag and not through its own timeout.
    EXPECT_FALSE(w.call(step{"anything", ""}, 60000));
    // Joined before the flag is raised again, so that the stopper's write cannot come last and
    // leave the following tests stopped.
    stopper.join();
    running = true;
}

TEST(Worker, PeriodicWorkRunsEveryRound) {
    workerthread w("testworker", "comm");
    int rounds = 0;
    // With nothing queued, runround returns what the periodic function returned: true for rounds 1
    // and 2, false for round 3.
    w.setperiodic([&] { return ++rounds < 3; });
    EXPECT_TRUE(w.runround());
    EXPECT_TRUE(w.runround());
    EXPECT_FALSE(w.runround());
}

TEST(Statusmessages, KeepsTheLastTenAndRemovesNewest) {
    statusmessagelist l;
    EXPECT_FALSE(l.changed());
    // Eleven messages go into a list of ten, so number 1 is pushed out and the lines run from 2 to
    // 11.
    for (int i = 1; i <= 11; ++i) l.add("|Meldung| %d", i);
    // takechanged also clears the mark, which is why the second call returns false.
    EXPECT_TRUE(l.takechanged());
    EXPECT_FALSE(l.takechanged());
    std::vector<std::string> lines = l.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines.front().find("|Meldung| 2</td>"), std::string::npos);  // the first one fell out
    EXPECT_NE(lines.back().find("|Meldung| 11</td>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        lines.back(), std::regex("^<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>"
                                 "[0-9]{2}:[0-9]{2}:[0-9]{2}&nbsp;</td><td>\\|Meldung\\| 11</td></tr></table>$")));
    // The message is found by a part of its text. "Block" is in none of them, so nothing is
    // removed; "Meldung| 11" takes out the last line and leaves nine.
    EXPECT_FALSE(l.removenewest("Block"));
    EXPECT_TRUE(l.removenewest("Meldung| 11"));
    EXPECT_EQ(l.lines().size(), 9u);
    // The cut has to shorten the message and not the finished line, or the closing table tags
    // would be lost.
    l.addtext(std::string(5000, 'x'));  // cut to the slot size
    EXPECT_LE(l.lines().back().size(), statusmessagelist::maxlength);
    EXPECT_NE(l.lines().back().find("</td></tr></table>"), std::string::npos);
}

TEST(Statusmessages, TextFormResolvesEveryEntityOnce) {
    // Tags vanish without a separator, so two cells run together as "53%x". Each entity is
    // resolved in a single pass: "&amp;lt;" becomes "&lt;" and not "<". Unknown names, "&#0;" and
    // bad hex digits stay as written, and bars go only when stripmarks is set.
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
