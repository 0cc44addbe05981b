#include "foundation/threads.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <exception>
#include <mutex>
#include <thread>

#include "foundation/log.h"
#include "platform/system.h"

namespace velt {

namespace {

const logmodule log_ {"main"};

struct slot {
    std::atomic<int> number {0};
    std::atomic<uint32_t> threadid {0};
    std::atomic<bool> exited {false};
    std::string name;     // guarded by registry::m
    std::thread handle;   // guarded by registry::m; joined once its routine has returned
    bool returned = true; // guarded by registry::m: the routine of a started thread is over
};

struct registry {
    std::mutex m;  // slot allocation, names, handles
    std::condition_variable ended;  // a thread reported its end or its routine returned
    std::array<slot, maxthreads> slots;
    std::atomic<int> used {0};
};

void joinreturned(registry& r, bool leaverunning);

// Never destroyed: a thread still running when the process ends (one the program did not wait
// for) may still report its end. At the exit the ended threads are joined and the others let go.
registry& reg() {
    static registry* r = [] {
        registry* made = new registry;
        std::atexit([] { joinreturned(reg(), true); });
        return made;
    }();
    return *r;
}

thread_local int mynumber = unregisteredthread;

std::atomic<bool> interactive {false};
std::atomic<int> timerperiod {-1};

int claimslot(uint32_t tid) {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.m);
    int i = r.used.load();
    if (i >= maxthreads) return 0;
    slot& s = r.slots[static_cast<size_t>(i)];
    s.number = i + 1;
    s.threadid = tid;
    s.exited = false;
    s.name.clear();
    s.returned = true;
    r.used = i + 1;
    return i + 1;
}

// Joins the handles whose routines have returned (a matter of microseconds then); with
// `leaverunning`, the others are detached (a new registry starts over them).
void joinreturned(registry& r, bool leaverunning) {
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(r.m);
        for (slot& s : r.slots) {
            if (!s.handle.joinable()) continue;
            if (s.returned) done.push_back(std::move(s.handle));
            else if (leaverunning) s.handle.detach();
        }
    }
    for (std::thread& t : done) t.join();
}

// The system may give an ended thread's id to a new one: earlier slots with that id are stale.
void reusecheck(int number, uint32_t tid) {
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.m);
    for (int i = 0; i < number - 1; ++i) {
        slot& s = r.slots[static_cast<size_t>(i)];
        if (s.threadid == tid && s.number != 0) {
            s.exited = true;
            log_("thread reused? %d", s.number.load());
            s.number = 0;
            s.threadid = 0;
        }
    }
}

}  // namespace

void registermainthread() {
    registry& r = reg();
    joinreturned(r, true);
    {
        std::lock_guard<std::mutex> g(r.m);
        for (auto& s : r.slots) {
            s.number = 0;
            s.threadid = 0;
            s.exited = false;
            s.name.clear();
            s.returned = true;
        }
        r.used = 0;
    }
    mynumber = claimslot(platform::currentthreadid());
}

int startthread(std::function<void()> routine, int priority) {
    int number = claimslot(0);
    if (number == 0) {
        log_("could not start thread: registry full");
        return 0;
    }
    // Shared with the new thread: it may still be notifying when this function returns.
    struct startsignal {
        std::mutex m;
        std::condition_variable cv;
        bool started = false;
        uint32_t tid = 0;
    };
    auto sig = std::make_shared<startsignal>();
    registry& r = reg();
    {
        std::lock_guard<std::mutex> g(r.m);
        r.slots[static_cast<size_t>(number - 1)].returned = false;
    }
    // The last step of every started thread: the routine (and what it holds) is gone, so the
    // thread has ended whether or not the routine reported it.
    auto returned = [number] {
        registry& r = reg();
        {
            std::lock_guard<std::mutex> g(r.m);
            slot& s = r.slots[static_cast<size_t>(number - 1)];
            s.returned = true;
            s.exited = true;
        }
        r.ended.notify_all();
    };
    try {
        std::thread t([number, sig, returned, fn = std::move(routine)]() mutable {
            mynumber = number;
            uint32_t id = platform::currentthreadid();
            reg().slots[static_cast<size_t>(number - 1)].threadid = id;
            {
                std::lock_guard<std::mutex> g(sig->m);
                sig->tid = id;
                sig->started = true;
            }
            sig->cv.notify_one();
            sig.reset();
            try {
                fn();
            } catch (const std::exception& e) {
                log_("thread %d ended by exception: %s", number, e.what());
                threadexit();
            } catch (...) {
                log_("thread %d ended by an unknown exception", number);
                threadexit();
            }
            fn = nullptr;
            returned();
        });
        // Priorities are recorded in the log only: raising them needs privileges on Linux,
        // and every thread of the program runs at normal priority.
        std::lock_guard<std::mutex> g(r.m);
        r.slots[static_cast<size_t>(number - 1)].handle = std::move(t);
    } catch (const std::exception& e) {
        log_("could not start thread %d: %s", number, e.what());
        {
            std::lock_guard<std::mutex> g(r.m);
            r.slots[static_cast<size_t>(number - 1)].returned = true;
        }
        r.slots[static_cast<size_t>(number - 1)].exited = true;
        return 0;
    }
    uint32_t tid;
    {
        std::unique_lock<std::mutex> lk(sig->m);
        sig->cv.wait(lk, [&] { return sig->started; });
        tid = sig->tid;
    }
    log_("thread %d=%u fkt=%lx hp=%d", number, tid, 0ul, priority);
    reusecheck(number, tid);
    return number;
}

int threadnumber() { return mynumber; }

void namethread(const std::string& name) {
    if (mynumber == unregisteredthread) return;
    registry& r = reg();
    {
        std::lock_guard<std::mutex> g(r.m);
        r.slots[static_cast<size_t>(mynumber - 1)].name = name;
    }
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string threadname(int number) {
    if (number < 1 || number > maxthreads) return {};
    registry& r = reg();
    std::lock_guard<std::mutex> g(r.m);
    return r.slots[static_cast<size_t>(number - 1)].name;
}

void threadexit() {
    if (mynumber == unregisteredthread) return;
    registry& r = reg();
    std::string name;
    uint32_t tid = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(r.m);
        slot& s = r.slots[static_cast<size_t>(mynumber - 1)];
        if (s.number == mynumber) {
            name = s.name;
            tid = s.threadid;
            found = true;
        }
    }
    if (!found) return;
    if (name.empty())
        log_("exit %d %u %x", mynumber, tid, tid);
    else
        log_("exit %d %u %x %s", mynumber, tid, tid, name.c_str());
    {
        std::lock_guard<std::mutex> g(r.m);
        r.slots[static_cast<size_t>(mynumber - 1)].exited = true;
    }
    r.ended.notify_all();
}

std::vector<threadslot> runningthreads() {
    registry& r = reg();
    std::vector<threadslot> out;
    int used = r.used;
    for (int i = 0; i < used; ++i) {
        const slot& s = r.slots[static_cast<size_t>(i)];
        if (!s.exited) out.push_back({s.number, s.threadid});
    }
    return out;
}

bool waitallthreads(uint32_t timeoutms) {
    constexpr uint32_t roundms = 10;
    constexpr uint32_t reportevery = 100;  // rounds: once a second
    registry& r = reg();
    // Over when every thread reported its end and every started one has left its routine.
    auto over = [&r] {
        const int used = r.used;
        for (int i = 0; i < used; ++i) {
            const slot& s = r.slots[static_cast<size_t>(i)];
            if (!s.exited || !s.returned) return false;
        }
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    const uint32_t rounds = timeoutms / roundms;
    bool all = false;
    for (uint32_t round = 0; round < rounds && !all; ++round) {
        if (round % reportevery == 0) {
            for (const threadslot& t : runningthreads()) log_("not exited: %d", t.number);
        }
        // The ends notify: a round is cut short by the last one.
        std::unique_lock<std::mutex> lk(r.m);
        all = r.ended.wait_until(lk, start + std::chrono::milliseconds((round + 1) * roundms), over);
    }
    if (all) joinreturned(r, false);
    return all;
}

bool jointhreads(const std::vector<int>& numbers, uint32_t timeoutms) {
    registry& r = reg();
    auto valid = [](int n) { return n >= 1 && n <= maxthreads; };
    std::vector<std::thread> done;
    bool all;
    {
        std::unique_lock<std::mutex> lk(r.m);
        all = r.ended.wait_for(lk, std::chrono::milliseconds(timeoutms), [&] {
            for (int n : numbers)
                if (valid(n) && !r.slots[static_cast<size_t>(n - 1)].returned) return false;
            return true;
        });
        for (int n : numbers) {
            if (!valid(n)) continue;
            slot& s = r.slots[static_cast<size_t>(n - 1)];
            if (s.returned && s.handle.joinable()) done.push_back(std::move(s.handle));
        }
    }
    for (std::thread& t : done) t.join();
    return all;
}

void enterinteractivemode() {
    if (!interactive.exchange(true)) raisetimerprecision();
}

bool interactivemode() { return interactive; }

void raisetimerprecision() {
    int expected = -1;
    int p = platform::raisetimerprecision();
    if (p > 0 && timerperiod.compare_exchange_strong(expected, p)) log_("set high timer precision %d ms", p);
}

void resettimerprecision() {
    int p = timerperiod.exchange(-1);
    if (p > 0) {
        platform::resettimerprecision(p);
        log_("reset high timer precision %d ms", p);
    }
}

}  // namespace velt
