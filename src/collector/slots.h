// Which due collections get the free places (slots) of the collector, when more are due than
// places are free.
//
// A failing device (its last attempt failed) tends to hold its place until the deadline: a
// device that stalls, or drops answers, runs to its deadline again at every retry. So that such
// devices cannot push the others off their times:
//   - the collections of devices that are not failing start first; within each of the two
//     groups, the one due longest goes first (a device never collected counts as due since
//     ever, a collection asked for "now" since it was asked), and of those due since the same
//     time the one whose last collection was shortest (many quick ones are not held up behind
//     one slow one, which waits no longer for that than the quick ones take);
//   - the failing devices' collections hold at most failingshare(concurrency) places at once,
//     unless it ends, by its deadline, no later than the next regular time of a device that is
//     not failing (then it takes a place nobody needs meanwhile; the others waiting now have
//     started before it).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "collector/schedule.h"

namespace velt::collector {

// The most places the failing devices' collections hold at once: half, and at least one.
uint32_t failingshare(uint32_t concurrency);

// Since when a collection waits, the key of its place in the queue: a device never collected
// waits since ever (0), one asked for now since it was asked, the others since their planned
// time.
std::time_t waitingsince(const roundstate& r, const plannedattempt& planned, std::optional<std::time_t> askedat);

struct waiting {
    std::time_t since = 0;  // waitingsince()
    bool failing = false;   // the device's last attempt failed
    int64_t lastms = 0;     // how long its last attempt took (0: none yet)
};

struct slotstate {
    uint32_t concurrency = 1;
    uint32_t running = 0;         // collections running now
    uint32_t runningfailing = 0;  // of them, of failing devices
    std::time_t now = 0;
    uint32_t deadlineseconds = 0;
    // The next regular time of a device that is not failing and waits not yet; none: no such
    // time comes (a run that collects once).
    std::optional<std::time_t> nextregular;
};

// The indexes of the waiting collections that start now, in the order they start.
std::vector<size_t> startnow(const std::vector<waiting>& queue, const slotstate& s);

}  // namespace velt::collector
