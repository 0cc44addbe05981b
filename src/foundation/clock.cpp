/*
 * Measures milliseconds from a single start record and turns local dates into day numbers and
 * minutes. The first call of msnow64(), msnow() or clocknow() makes that record and seeds
 * std::rand with its tick; the date functions do not touch it.
 */
#include "foundation/clock.h"

#include <cstdlib>

#include "platform/system.h"

namespace velt {

namespace {

struct clockstart {
    uint64_t tick;
    std::time_t time;
    clockstart() : tick(platform::tickms()), time(std::time(nullptr)) { std::srand(static_cast<unsigned>(tick)); }
};

const clockstart& start() {
    static const clockstart s;
    return s;
}

}  // namespace

bool isleapyear(int year) {
    if (year % 400 == 0) return year % 4000 != 0;
    return year % 4 == 0 && year % 100 != 0;
}

// The first term counts the days before the month as if February had 30, and the next line takes
// the surplus off from March on. 1 March of year 1: 6164 / 100 = 61, plus 1, minus 2, is day 60.
int32_t daynumber(int y, int m, int d) {
    int32_t n = (m * 3057 - 3007) / 100 + d;
    if (m > 2) n -= isleapyear(y) ? 1 : 2;
    int32_t py = y - 1;
    return n + py * 365 + py / 4 - py / 100 + py / 400;
}

uint32_t minutesofdaytime(std::time_t t) {
    std::tm tm = platform::localtimeof(t);
    return static_cast<uint32_t>(daynumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) * 1440u +
           static_cast<uint32_t>(tm.tm_hour * 60 + tm.tm_min);
}

uint64_t msnow64() { return platform::tickms() - start().tick; }

uint32_t msnow() { return static_cast<uint32_t>(msnow64()); }

clocktime clocknow() {
    const clockstart& s = start();
    clocktime c;
    c.now = std::time(nullptr);
    std::tm tm = platform::localtimeof(c.now);
    c.day = tm.tm_mday;
    c.month = tm.tm_mon + 1;
    c.year = tm.tm_year + 1900;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    c.weekday = tm.tm_wday;
    c.minutessincedayone =
        static_cast<uint32_t>(daynumber(c.year, c.month, c.day)) * 1440u + static_cast<uint32_t>(c.hour * 60 + c.minute);
    c.ms = msnow();
    c.seconds = c.ms / 1000;
    c.starttime = s.time;
    return c;
}

}  // namespace velt
