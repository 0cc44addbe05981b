/*
 * Adds to and copies the counters under one mutex, so now() returns a consistent snapshot that
 * since() can subtract.
 */
#include "foundation/outcomes.h"

namespace velt {

void outcomeboard::report(outcome o, uint64_t count) {
    std::lock_guard<std::mutex> g(m_);
    counts_.n[static_cast<size_t>(o)] += count;
}

outcomecounts outcomeboard::now() const {
    std::lock_guard<std::mutex> g(m_);
    return counts_;
}

outcomeboard& outcomes() {
    static outcomeboard board;
    return board;
}

}  // namespace velt
