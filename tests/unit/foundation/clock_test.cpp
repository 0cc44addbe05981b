/*
 * Checks that the calendar functions agree with each other. daynumber must rise by exactly one per
 * day across leap and century boundaries, isleapyear must follow the same calendar, and clocknow
 * must return fields that daynumber can reproduce.
 */
#include "foundation/clock.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(Clock, DayNumbers) {
    EXPECT_EQ(daynumber(1, 1, 1), 1);
    EXPECT_EQ(daynumber(2000, 3, 1), daynumber(2000, 2, 29) + 1);
    EXPECT_EQ(daynumber(2100, 3, 1), daynumber(2100, 2, 28) + 1);
    EXPECT_EQ(daynumber(2024, 1, 1) - daynumber(2023, 1, 1), 365);
    EXPECT_EQ(daynumber(2025, 1, 1) - daynumber(2024, 1, 1), 366);
    // 1 January 1970 is 719163 days after 1 January of year 1.
    EXPECT_EQ(daynumber(1970, 1, 1), 719163);
    // Every day of a span follows the one before.
    int32_t prev = daynumber(1999, 12, 31);
    const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= lengths[m - 1]; ++d) {
            int32_t n = daynumber(2000, m, d);
            ASSERT_EQ(n, prev + 1) << m << "/" << d;
            prev = n;
        }
}

TEST(Clock, LeapYears) {
    struct {
        int year;
        // 4000 and 8000 divide by 400 and are still expected to be common years, while 2400 and
        // 4004 are leap.
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true},
                 {2100, false}, {2400, true}, {4000, false}, {8000, false}, {4004, true}};
    for (const auto& c : cases) EXPECT_EQ(isleapyear(c.year), c.leap) << c.year;
}

TEST(Clock, NowIsConsistent) {
    clocktime t = clocknow();
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    // Day one counts as 1, not 0, so its midnight is minute 1440.
    EXPECT_EQ(t.minutessincedayone,
              static_cast<uint32_t>(daynumber(t.year, t.month, t.day)) * 1440u + static_cast<uint32_t>(t.hour * 60 + t.minute));
    EXPECT_EQ(t.seconds, t.ms / 1000);
    uint32_t a = msnow();
    // Two readings may fall in the same millisecond, so equal values pass.
    EXPECT_GE(msnow(), a);
}

}  // namespace
}  // namespace velt
