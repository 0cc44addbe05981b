// Which due collections get the collector's free places: the others before the failing devices,
// the failing ones within their share unless they end before anyone else needs the place.
#include <gtest/gtest.h>

#include "collector/slots.h"

namespace velt::collector {
namespace {

TEST(slots, theQueueTable) {
    constexpr std::time_t t = 1'800'000'000;
    const waiting ok1 {t - 5, false}, ok2 {t - 60, false}, fail1 {t - 100, true}, fail2 {t - 30, true};
    struct row {
        const char* what;
        std::vector<waiting> queue;
        uint32_t concurrency, running, runningfailing;
        uint32_t deadline;
        std::optional<std::time_t> nextregular;
        std::vector<size_t> want;
    };
    const row rows[] = {
        {"room for all: the others first, each group oldest first", {fail2, ok1, fail1, ok2}, 8, 0, 0, 30, t + 60,
         {3, 1, 2, 0}},
        {"places short: the others take them although the failing wait longer", {fail1, ok1, ok2}, 2, 0, 0, 30,
         t + 60, {2, 1}},
        {"all places taken: nothing starts", {ok1, fail1}, 4, 4, 2, 30, t + 60, {}},
        {"the failing share is taken, and the deadline reaches past the others' next time", {fail1, fail2}, 4, 2, 2,
         600, t + 60, {}},
        {"the failing share is taken, but it ends before the others' next time", {fail1, fail2}, 4, 2, 2, 30, t + 60,
         {0, 1}},
        {"ending exactly at the others' next time is in time", {fail1}, 4, 2, 2, 60, t + 60, {0}},
        {"within the share with a long deadline", {fail1, fail2}, 4, 1, 1, 600, t + 60, {0}},
        {"no later regular time (a run that collects once): the free places", {fail1, fail2}, 4, 2, 2, 600,
         std::nullopt, {0, 1}},
        {"one place: a failing device may hold it (a share of at least one)", {fail1}, 1, 0, 0, 600, t + 60, {0}},
        {"odd places: the share is the half rounded down", {fail1, fail2}, 5, 0, 0, 600, t + 60, {0, 1}},
        {"odd places, share taken", {fail1}, 5, 2, 2, 600, t + 60, {}},
        {"due since the same time: the shortest last collection first, none yet before any",
         {{t - 5, false, 27000}, {t - 5, false, 400}, {t - 5, false, 0}, {t - 6, false, 60000}}, 3, 0, 0, 30, t + 60,
         {3, 2, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const slotstate s {r.concurrency, r.running, r.runningfailing, t, r.deadline, r.nextregular};
        EXPECT_EQ(startnow(r.queue, s), r.want);
    }
    EXPECT_EQ(failingshare(1), 1u);
    EXPECT_EQ(failingshare(16), 8u);
}

TEST(slots, aDeviceNeverCollectedOrAskedForIsNotStarvedByOverdueOnes) {
    // Every place taken each round by devices whose regular time has passed: a device never
    // collected waits longer than any of them, and one a person asked for waits since the
    // request (not since "now", which every overdue one would beat for ever).
    constexpr std::time_t t = 1'800'000'000;
    const roundstate collected {t - 60, true, 0}, never {};
    const plannedattempt overdue {t - 55, true}, atonce {t, true};
    const std::vector<waiting> queue = {
        {waitingsince(collected, overdue, std::nullopt), false},
        {waitingsince(collected, overdue, std::nullopt), false},
        {waitingsince(never, atonce, std::nullopt), false},
        {waitingsince(collected, {t - 10, true}, t - 58), false},
    };
    const slotstate s {2, 0, 0, t, 30, t + 60};
    EXPECT_EQ(startnow(queue, s), (std::vector<size_t> {2, 3}));
}

}  // namespace
}  // namespace velt::collector
