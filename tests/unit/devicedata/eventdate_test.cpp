/*
 * Checks the conversions between calendar dates, day numbers and minute stamps. Day 1 is 1 January
 * of year 1, and a stamp is the day number times 1440 plus the minutes of the day. Known values
 * fix the origin, and a walk over three centuries then checks both directions against each other.
 */
#include "devicedata/eventdate.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(eventdate, knowndaynumbersandstamps) {
    EXPECT_EQ(eventdaynumber(1, 1, 1), 1);
    EXPECT_EQ(eventdaynumber(2000, 1, 1), 730120);
    // 730120 * 1440 = 1051372800, with nothing added for midnight.
    EXPECT_EQ(minutestamp(2000, 1, 1, 0, 0), 1051372800u);
    EXPECT_EQ(eventdaynumber(2000, 3, 1), eventdaynumber(2000, 2, 29) + 1);
    // 2100 is not a leap year, unlike 2000, so 1 March directly follows 28 February.
    EXPECT_EQ(eventdaynumber(2100, 3, 1), eventdaynumber(2100, 2, 28) + 1);
}

TEST(eventdate, conversionbackwalkseverydayfrom1899to2201) {
    // Starting one day early lets the first pass check the change from 1898 to 1899 as well.
    calendardate prev = datefromdaynumber(eventdaynumber(1899, 1, 1) - 1);
    ASSERT_EQ(prev.year * 10000 + prev.month * 100 + prev.day, 18981231);
    for (int32_t n = eventdaynumber(1899, 1, 1); n <= eventdaynumber(2201, 12, 31); ++n) {
        const calendardate c = datefromdaynumber(n);
        ASSERT_EQ(eventdaynumber(c.year, c.month, c.day), n);
        // The round trip alone would not show that dates advance in calendar order, so the step
        // from the previous date is checked too.
        const bool nextday = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
        const bool nextmonth = c.day == 1 && ((c.year == prev.year && c.month == prev.month + 1) ||
                                              (c.year == prev.year + 1 && c.month == 1 && prev.month == 12));
        ASSERT_TRUE(nextday || nextmonth) << c.year << "-" << c.month << "-" << c.day;
        prev = c;
    }
    EXPECT_EQ(prev.year * 10000 + prev.month * 100 + prev.day, 22011231);
}

TEST(eventdate, minutestampbacktodateandtime) {
    const minutetime t = fromminutestamp(minutestamp(2018, 5, 1, 10, 20));
    EXPECT_EQ(t.date.year, 2018);
    EXPECT_EQ(t.date.month, 5);
    EXPECT_EQ(t.date.day, 1);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 20);
    const calendardate c = datefromdaynumber(1);
    EXPECT_EQ(c.year * 10000 + c.month * 100 + c.day, 10101);
}

}  // namespace
}  // namespace velt
