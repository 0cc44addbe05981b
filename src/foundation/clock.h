// Program clock: milliseconds since start (every time-out in the program is measured in
// these), the local date and time, and the calendar's day numbers (1 January of year 1 is
// day 1). The start is fixed by the first use of the clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace velt {

struct clocktime {
    int day = 0, month = 0, year = 0;      // local date, month 1..12
    int hour = 0, minute = 0, second = 0;  // local time
    int weekday = 0;                       // 0 = Sunday
    uint32_t ms = 0;                       // milliseconds since start (wraps after 49.7 days)
    uint32_t seconds = 0;                  // ms / 1000
    uint32_t minutessincedayone = 0;       // daynumber * 1440 + hour * 60 + minute
    std::time_t now = 0;                   // calendar time
    std::time_t starttime = 0;             // calendar time at start
};

// Reads the clock now.
clocktime clocknow();

// Milliseconds since start, without the calendar part.
uint32_t msnow();
// Full 64-bit milliseconds since start (never wraps); for deadlines in long-running loops.
uint64_t msnow64();

bool isleapyear(int year);
// Day number of a date; 1 January of year 1 is 1.
int32_t daynumber(int year, int month, int day);
// Minutes since day one of a local calendar time.
uint32_t minutesofdaytime(std::time_t t);

}  // namespace velt
