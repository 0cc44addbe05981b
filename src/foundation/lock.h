// Locks: every shared structure owns a `lockcell`, a recursive lock whose waits are bounded
// to 180000 ms. When a wait runs out the lock logs it and waits again, so a caller never runs
// unprotected. Use `lockguard` for scopes:
//
//   velt::lockguard g(cell_);   // released at the end of the scope
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velt {

constexpr uint32_t lockwaitms = 180000;

// Built from a mutex and a condition variable rather than std::recursive_timed_mutex, whose
// timed waits the thread sanitizer of our compiler cannot follow.
class lockcell {
public:
    lockcell() = default;
    lockcell(const lockcell&) = delete;
    lockcell& operator=(const lockcell&) = delete;

    // Waits (bounded, logging each 180000 ms that pass) until the calling thread holds the lock.
    void lock();
    // One bounded wait; false when it ran out.
    bool lockfor(uint32_t ms);
    bool try_lock() { return lockfor(0); }
    // Releases one level; a thread that does not hold the lock changes nothing.
    void unlock();

private:
    std::mutex m_;
    std::condition_variable free_;
    std::thread::id owner_;  // guarded by m_
    unsigned depth_ = 0;     // guarded by m_
};

using lockguard = std::lock_guard<lockcell>;
using uniquelock = std::unique_lock<lockcell>;

}  // namespace velt
