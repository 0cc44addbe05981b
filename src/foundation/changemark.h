// changemark: "something changed" told to any number of watchers. The side that changes a thing
// counts the change; each watcher (a browser session, a test) keeps the count it saw last and
// asks whether the mark moved since. Nobody takes a change away from another watcher.
//
//   changemark newdata;                      // the data manager's, process-wide
//   newdata.note();                          // after the device data were replaced
//   if (newdata.changedsince(session.dataseen)) refresh();   // per session
#pragma once

#include <atomic>
#include <cstdint>

namespace velt {

class changemark {
public:
    void note() { n_.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t now() const { return n_.load(std::memory_order_acquire); }
    // True when the mark moved since `seen` was taken; `seen` becomes the mark of now.
    bool changedsince(uint64_t& seen) const {
        const uint64_t n = now();
        if (n == seen) return false;
        seen = n;
        return true;
    }

private:
    std::atomic<uint64_t> n_ {0};
};

}  // namespace velt
