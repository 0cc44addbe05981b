#include "foundation/outcomes.h"

#include <algorithm>
#include <chrono>

#include "foundation/globals.h"

namespace velt {

void outcomeboard::report(outcome o, uint64_t count) {
    {
        std::lock_guard<std::mutex> g(m_);
        counts_.n[static_cast<size_t>(o)] += count;
    }
    changed_.notify_all();
}

outcomecounts outcomeboard::now() const {
    std::lock_guard<std::mutex> g(m_);
    return counts_;
}

outcomecounts outcomeboard::waituntil(const std::function<bool(const outcomecounts&)>& done,
                                      uint64_t timeoutms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    std::unique_lock<std::mutex> lk(m_);
    while (!done(counts_) && running) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        changed_.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(lookms)));
    }
    return counts_;
}

outcomeboard& outcomes() {
    static outcomeboard board;
    return board;
}

}  // namespace velt
