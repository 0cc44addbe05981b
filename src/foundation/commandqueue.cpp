/*
 * Keeps the urgent jobs as one block at the head of the deque and counts them in urgent_, so that
 * push knows where that block ends and take lowers the count with each urgent job it removes.
 */
#include "foundation/commandqueue.h"

#include <chrono>

#include "foundation/globals.h"

namespace velt {

void commandqueue::push(std::unique_ptr<job> j, bool urgent) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (urgent) {
            // With two urgent jobs waiting, a third goes in at index 2, ahead of the ordinary
            // ones.
            queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(urgent_), entry {std::move(j), true});
            ++urgent_;
        } else {
            queue_.push_back(entry {std::move(j), false});
        }
    }
    work_.notify_all();
}

std::unique_ptr<job> commandqueue::take() {
    std::lock_guard<std::mutex> g(m_);
    if (queue_.empty()) return nullptr;
    entry e = std::move(queue_.front());
    queue_.pop_front();
    if (e.urgent) --urgent_;
    return std::move(e.j);
}

bool commandqueue::waitforwork(uint32_t ms) {
    std::unique_lock<std::mutex> lk(m_);
    // A stop ends the wait too, hence the second look at the queue.
    return work_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !queue_.empty() || !running; }) &&
           !queue_.empty();
}

size_t commandqueue::pending() const {
    std::lock_guard<std::mutex> g(m_);
    return queue_.size();
}

void commandqueue::wakeall() {
    // Under the lock: a waiter between its look at `running` and its wait gets the notify too.
    { std::lock_guard<std::mutex> g(m_); }
    work_.notify_all();
}

}  // namespace velt
