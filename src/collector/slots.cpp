#include "collector/slots.h"

#include <algorithm>
#include <numeric>

namespace velt::collector {

uint32_t failingshare(uint32_t concurrency) { return std::max<uint32_t>(1, concurrency / 2); }

std::time_t waitingsince(const roundstate& r, const plannedattempt& planned, std::optional<std::time_t> askedat) {
    if (askedat) return *askedat;
    if (r.lastattempt == 0) return 0;
    return planned.at;
}

std::vector<size_t> startnow(const std::vector<waiting>& queue, const slotstate& s) {
    std::vector<size_t> order(queue.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (queue[a].failing != queue[b].failing) return !queue[a].failing;
        if (queue[a].since != queue[b].since) return queue[a].since < queue[b].since;
        return queue[a].lastms < queue[b].lastms;
    });
    std::vector<size_t> out;
    uint32_t running = s.running, failing = s.runningfailing;
    const uint32_t share = failingshare(s.concurrency);
    for (const size_t i : order) {
        // The others come first: once they fill the places, nothing more starts.
        if (running >= s.concurrency) break;
        // A place beyond the share only when nobody else needs it before this one ends.
        if (queue[i].failing && failing >= share && s.nextregular &&
            s.now + std::time_t(s.deadlineseconds) > *s.nextregular)
            break;
        out.push_back(i);
        ++running;
        if (queue[i].failing) ++failing;
    }
    return out;
}

}  // namespace velt::collector
