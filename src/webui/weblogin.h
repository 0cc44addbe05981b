// The server login's guard against guessing. A failed try slows the next try from the same
// client address (the wait doubles with every failure, up to a cap) and, past a number of
// failures from anywhere, every try at the one account; a try refused for its wait costs no
// password check. The checks run on the guard's own threads, a few at a time: a slow hash
// takes its own memory (64 MB for the README's argon2 parameters) and a good part of a
// second, so request threads never wait for one and a burst of tries takes no more memory
// than that many hashes. The page learns the outcome on a later request.
//
//   loginguard guard;
//   guard.start(limits.login);
//   auto check = guard.begin("192.168.1.20", entered, setting, state);  // state.step: checking
//   ... later: guard.outcome(*check) is checking, right or wrong
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt {

struct loginlimits {
    uint32_t addressbasems = 1000;     // the wait after an address's first failure, doubled per failure
    uint32_t addresscapms = 60000;     // the longest wait of one address
    uint32_t accountfreefailures = 10;  // failures from all addresses before every try waits
    uint32_t accountbasems = 1000;     // the wait after the first failure past those, doubled likewise
    uint32_t accountcapms = 30000;
    uint32_t forgetms = 15 * 60000;    // failures are forgotten after this long without another
    size_t checksatonce = 2;           // password checks running together
    size_t waitingchecks = 16;         // checks waiting for a thread; beyond, a try is told to retry
    size_t addresses = 10000;          // addresses whose failures are remembered (the oldest go)
};

enum class loginstep {
    off,       // no password is set: remote access is off
    checking,  // the check runs; ask again later
    right,
    wrong,
    wait,      // too soon after failures: try again after waitms
    busy,      // too many checks waiting: try again soon
};

struct loginstate {
    loginstep step = loginstep::off;
    uint32_t waitms = 0;
};

// The failure records and the waits they make. Not thread-safe (the guard locks it); times
// are milliseconds of one clock, wrapping.
class loginbackoff {
public:
    explicit loginbackoff(const loginlimits& limits) : limits_(limits) {}
    // How long a try from that address has to wait at now; 0 when it is taken.
    uint32_t waitms(const std::string& address, uint32_t now);
    void failed(const std::string& address, uint32_t now);
    void succeeded(const std::string& address);
    size_t addresses() const { return byaddress_.size(); }

private:
    struct record {
        uint32_t failures = 0;
        uint32_t last = 0;  // time of the last failure
    };
    static uint32_t waitof(const record& r, uint32_t free, uint32_t base, uint32_t cap, uint32_t now);
    void forget(uint32_t now);

    loginlimits limits_;
    std::unordered_map<std::string, record> byaddress_;
    record account_;
};

// One password check: made by begin(), done on a check thread.
struct logincheck {
    std::string address;
    std::string entered;  // wiped once checked
    std::string setting;
    std::atomic<int> state{0};  // 0 waiting or running, 1 right, 2 wrong
};

class loginguard {
public:
    loginguard();
    ~loginguard();
    loginguard(const loginguard&) = delete;
    loginguard& operator=(const loginguard&) = delete;

    // Starts the check threads with these limits (again after stop()).
    void start(const loginlimits& limits);
    // Lets running checks finish, drops waiting ones and ends the threads.
    void stop();

    // A try from address with the entered password against the setting. state says what
    // became of it; when it is `checking` the check is returned, else nothing.
    std::shared_ptr<const logincheck> begin(std::string_view address, std::string_view entered,
                                            std::string_view setting, loginstate& state);
    // checking, right or wrong.
    static loginstate outcome(const logincheck& check);

    struct counts {
        uint64_t checked = 0;  // checks done
        uint64_t refused = 0;  // tries refused for their wait or a full queue
        size_t mostatonce = 0;  // the most checks that ran together
    };
    counts stats();

    // For tests: replaces the password check (checkwebpassword), before start().
    void setcheck(std::function<bool(std::string_view entered, std::string_view setting)> check) {
        check_ = std::move(check);
    }

private:
    void checkloop();

    std::function<bool(std::string_view, std::string_view)> check_;
    std::mutex lock_;
    std::condition_variable cv_;    // work for the threads, and their ends
    loginlimits limits_;            // set by start()
    loginbackoff backoff_{limits_};  // guarded by lock_, like everything below
    std::deque<std::shared_ptr<logincheck>> waiting_;
    std::unordered_map<std::string, size_t> inflight_;  // checks per address not done yet
    bool stopping_ = false;
    int threads_ = 0;
    std::vector<int> numbers_;  // the check threads' registry numbers, for their join
    size_t running_ = 0;
    counts counts_;
};

}  // namespace velt
