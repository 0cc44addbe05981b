/*
 * Makes a recursive lock from an owner and a depth, both guarded by a mutex that is held only
 * briefly, not while the caller owns the lock.
 */
#include "foundation/lock.h"

#include <chrono>

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"main"};
}

bool lockcell::lockfor(uint32_t ms) {
    std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    // With 0 ms this tests the depth once and returns.
    if (!free_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return depth_ == 0; })) return false;
    owner_ = me;
    depth_ = 1;
    return true;
}

void lockcell::lock() {
    while (!lockfor(lockwaitms))
        log_("lock %p: no access within %u ms, waiting again", static_cast<void*>(this), lockwaitms);
}

void lockcell::unlock() {
    std::lock_guard<std::mutex> g(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    // Only the outermost unlock frees the cell and wakes one waiter.
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        free_.notify_one();
    }
}

}  // namespace velt
