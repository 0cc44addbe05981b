// Calendar arithmetic of the event log: day numbers (1 January of year 1 is day 1), minute
// time stamps (day number x 1440 + hour x 60 + minute) and the conversion of both back to a
// calendar date. Bottle fill starts arrive from the device as minute stamps.
#pragma once

#include <cstdint>

namespace velt {

struct calendardate {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct minutetime {
    calendardate date;
    int hour = 0;
    int minute = 0;
};

constexpr int32_t minutesperday = 1440;

int32_t eventdaynumber(int year, int month, int day);
calendardate datefromdaynumber(int32_t daynumber);

uint32_t minutestamp(int year, int month, int day, int hour, int minute);
minutetime fromminutestamp(uint32_t stamp);

}  // namespace velt
