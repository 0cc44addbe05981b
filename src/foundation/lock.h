// Locks: every shared structure owns a `lockcell`, a recursive lock whose waits are bounded
// to 180000 ms. When a wait runs out the lock logs it and waits again, so a caller never runs
// unprotected. Use `lockguard` for scopes:
//
//   velt::lockguard g(cell_);   // released at the end of the scope
#pragma once

#include <cstdint>
#include <mutex>

namespace velt {

constexpr uint32_t lockwaitms = 180000;

class lockcell {
public:
    lockcell() = default;
    lockcell(const lockcell&) = delete;
    lockcell& operator=(const lockcell&) = delete;

    void lock();
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::recursive_timed_mutex m_;
};

using lockguard = std::lock_guard<lockcell>;
using uniquelock = std::unique_lock<lockcell>;

}  // namespace velt
