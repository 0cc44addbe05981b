#include "webui/weblogin.h"

#include "foundation/globals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velt {
namespace {

loginlimits smalllimits() {
    loginlimits l;
    l.addressbasems = 100;
    l.addresscapms = 800;
    l.accountfreefailures = 3;
    l.accountbasems = 50;
    l.accountcapms = 200;
    l.forgetms = 10000;
    l.addresses = 4;
    return l;
}

TEST(loginbackoff, failuresdoubletheaddresswaituptoitscap) {
    loginlimits l = smalllimits();
    l.accountfreefailures = 1000;  // only the address's record decides here
    loginbackoff b(l);
    const std::string a = "192.0.2.1";
    EXPECT_EQ(b.waitms(a, 0), 0u);
    struct row {
        uint32_t at;
        uint32_t wait;  // right after the failure at `at`
    };
    const row rows[] = {{1000, 100}, {2000, 200}, {3000, 400}, {4000, 800}, {5000, 800}, {6000, 800}};
    for (const row& r : rows) {
        b.failed(a, r.at);
        EXPECT_EQ(b.waitms(a, r.at), r.wait) << r.at;
        EXPECT_EQ(b.waitms(a, r.at + r.wait / 2), r.wait - r.wait / 2) << r.at;
        EXPECT_EQ(b.waitms(a, r.at + r.wait), 0u) << r.at;
    }
    // Other addresses are not slowed by this one, and a right password clears it.
    EXPECT_EQ(b.waitms("192.0.2.2", 6000), 0u);
    b.succeeded(a);
    EXPECT_EQ(b.waitms(a, 6000), 0u);
}

TEST(loginbackoff, failuresfrommanyaddressesslowtheaccount) {
    loginbackoff b(smalllimits());
    // Three free failures, then every address waits, doubling to the cap.
    b.failed("a", 0);
    b.failed("b", 0);
    b.failed("c", 0);
    EXPECT_EQ(b.waitms("fresh", 0), 0u);
    b.failed("d", 0);
    EXPECT_EQ(b.waitms("fresh", 0), 50u);
    b.failed("e", 0);
    EXPECT_EQ(b.waitms("fresh", 10), 90u);
    for (int i = 0; i < 40; ++i) b.failed("f" + std::to_string(i), 100);
    EXPECT_EQ(b.waitms("fresh", 100), 200u);
    // At most the bounded number of addresses is remembered.
    EXPECT_LE(b.addresses(), 4u);
    // Everything is forgotten after a quiet while.
    EXPECT_EQ(b.waitms("fresh", 100 + 10001), 0u);
    EXPECT_EQ(b.waitms("f39", 100 + 10001), 0u);
}

TEST(loginbackoff, waitssurvivetheclockwrapping) {
    loginbackoff b(smalllimits());
    const uint32_t before = 0xffffffffu - 20;
    b.failed("a", before);
    EXPECT_EQ(b.waitms("a", before + 50), 50u);  // wraps past 0
    EXPECT_EQ(b.waitms("a", before + 100), 0u);
}

// A check that waits until the test lets it go, counting how many run together.
struct heldcheck {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int running = 0, most = 0;
    bool operator()(std::string_view entered, std::string_view setting) {
        std::unique_lock g(m);
        most = std::max(most, ++running);
        cv.notify_all();
        cv.wait(g, [&] { return open; });
        --running;
        return entered == setting;
    }
    void waitrunning(int n) {
        std::unique_lock g(m);
        cv.wait_for(g, std::chrono::seconds(10), [&] { return running == n; });
    }
    void release() {
        std::lock_guard g(m);
        open = true;
        cv.notify_all();
    }
};

// A guard whose checks wait at the gate.
struct heldguard {
    heldcheck held;
    loginguard guard;
    heldguard() {
        running = true;  // check threads end with the program
        guard.setcheck([this](std::string_view e, std::string_view s) { return held(e, s); });
    }
};

bool waitdone(const logincheck& c) {
    for (int i = 0; i < 5000 && loginguard::outcome(c).step == loginstep::checking; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return loginguard::outcome(c).step != loginstep::checking;
}

TEST(loginguard, checksrunafewatatimeandtheresttheybound) {
    heldguard g;
    auto& [held, guard] = g;
    loginlimits l = smalllimits();
    l.accountfreefailures = 100;
    l.checksatonce = 2;
    l.waitingchecks = 3;
    guard.start(l);

    // The tries return at once, whatever the checks take.
    std::vector<std::shared_ptr<const logincheck>> checks;
    int busy = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 2) held.waitrunning(2);  // the first two are taken by the threads
        loginstate st;
        auto c = guard.begin("10.0.0." + std::to_string(i), i == 4 ? "secret" : "guess", "secret", st);
        if (st.step == loginstep::checking) checks.push_back(c);
        else if (st.step == loginstep::busy) ++busy;
        EXPECT_EQ(c != nullptr, st.step == loginstep::checking);
    }
    // Two run, three wait; the rest are told to retry, and a second try of an address that
    // is being checked is too.
    EXPECT_EQ(checks.size(), 5u);
    EXPECT_EQ(busy, 5);
    loginstate again;
    EXPECT_EQ(guard.begin("10.0.0.0", "guess", "secret", again), nullptr);
    EXPECT_EQ(again.step, loginstep::busy);
    held.release();
    for (auto& c : checks) ASSERT_TRUE(waitdone(*c));
    EXPECT_EQ(held.most, 2);
    EXPECT_EQ(loginguard::outcome(*checks[4]).step, loginstep::right);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(loginguard::outcome(*checks[i]).step, loginstep::wrong);
    // The failures count without anyone asking for their outcome: the next try waits.
    loginstate st;
    EXPECT_EQ(guard.begin("10.0.0.0", "guess", "secret", st), nullptr);
    EXPECT_EQ(st.step, loginstep::wait);
    EXPECT_GT(st.waitms, 0u);
    EXPECT_EQ(guard.stats().checked, 5u);
    EXPECT_EQ(guard.stats().mostatonce, 2u);
    // The address that got in is not held back.
    guard.begin("10.0.0.4", "secret", "secret", st);
    EXPECT_EQ(st.step, loginstep::checking);
    // No setting: nothing to check against.
    EXPECT_EQ(guard.begin("10.0.0.9", "x", "", st), nullptr);
    EXPECT_EQ(st.step, loginstep::off);
}

TEST(loginguard, stopendsthethreadswithchecksstillwaiting) {
    heldguard g;
    auto& [held, guard] = g;
    loginlimits l = smalllimits();
    l.checksatonce = 1;
    guard.start(l);
    loginstate st;
    auto running = guard.begin("a", "x", "y", st);
    held.waitrunning(1);
    auto waiting = guard.begin("b", "x", "y", st);
    ASSERT_EQ(st.step, loginstep::checking);
    std::thread letgo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.release();
    });
    guard.stop();  // returns once the running check is done; the waiting one is dropped
    letgo.join();
    EXPECT_EQ(loginguard::outcome(*running).step, loginstep::wrong);
    EXPECT_EQ(loginguard::outcome(*waiting).step, loginstep::checking);
    guard.begin("c", "x", "y", st);
    EXPECT_EQ(st.step, loginstep::busy);
}

}  // namespace
}  // namespace velt
