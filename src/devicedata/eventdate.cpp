/*
 * Turns dates into day numbers and minute stamps and back again. The way back estimates the year
 * from the day number, corrects it step by step, then searches for the month from December
 * downward.
 */
#include "devicedata/eventdate.h"

#include "foundation/clock.h"

namespace velt {

namespace {

// Days of all years before year y.
int64_t daysbeforeyear(int64_t y) {
    const int64_t p = y - 1;
    return p * 365 + p / 4 - p / 100 + p / 400;
}

// Days of the months of a year before month m.
int monthoffset(int year, int m) {
    // Counts as if February had 30 days: March gives 61, corrected to 59, or 60 in a leap year.
    int days = (m * 3057 - 3007) / 100;
    if (m > 2) days -= isleapyear(year) ? 1 : 2;
    return days;
}

}  // namespace

int32_t eventdaynumber(int year, int month, int day) { return daynumber(year, month, day); }

calendardate datefromdaynumber(int32_t daynumber) {
    calendardate d;
    if (daynumber < 1) return d;
    // 400 Gregorian years have 146097 days; the loops below correct the estimate.
    int64_t y = static_cast<int64_t>(daynumber) * 400 / 146097;
    if (y < 1) y = 1;
    while (y > 1 && daynumber <= daysbeforeyear(y)) --y;
    while (daynumber > daysbeforeyear(y + 1)) ++y;
    const int dayofyear = static_cast<int>(daynumber - daysbeforeyear(y));
    int m = 12;
    while (m > 1 && monthoffset(static_cast<int>(y), m) >= dayofyear) --m;
    d.year = static_cast<int>(y);
    d.month = m;
    // Day 59 of a common year is 59 - 31 = 28 February.
    d.day = dayofyear - monthoffset(d.year, m);
    return d;
}

uint32_t minutestamp(int year, int month, int day, int hour, int minute) {
    return static_cast<uint32_t>(eventdaynumber(year, month, day)) * minutesperday + hour * 60 + minute;
}

minutetime fromminutestamp(uint32_t stamp) {
    minutetime t;
    t.date = datefromdaynumber(static_cast<int32_t>(stamp / minutesperday));
    t.hour = static_cast<int>(stamp % minutesperday / 60);
    t.minute = static_cast<int>(stamp % 60);
    return t;
}

}  // namespace velt
