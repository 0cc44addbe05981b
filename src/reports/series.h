// Measurement series of one day (temperatures, battery voltage, flow): points taken from the
// day's events, their minimum, maximum and average, the merge of several series onto shared
// minutes, and the decimal form of values in hundredths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedata/devicerecord.h"

namespace velt {

constexpr int32_t missingvalue = 99999999;

struct series {
    int32_t minimum = 99999;
    int32_t maximum = -99999;
    int32_t average = 0;
    std::vector<int32_t> times;   // seconds of the day
    std::vector<int32_t> values;  // hundredths unless said otherwise

    bool empty() const { return times.empty(); }
    size_t count() const { return times.size(); }
    void add(int32_t time, int32_t value) {
        times.push_back(time);
        values.push_back(value);
    }
    void computestats();
};

// The days a report covers, oldest first: each day that has events, with the seconds from the
// first day's midnight to its own (a series of several days keeps its times on that one clock).
struct reportday {
    const dayrecord* day = nullptr;
    int32_t offset = 0;
};
constexpr int32_t secondsperday = 86400;

// What a series takes from an event of its code.
enum class seriesvalue { p1signed, p3signed, p1, p2, flowatsampling };

// Events of the code in stored order, from the first whose deciding value is not 0 on (zeros
// after it included); then the statistics unless withoutstats.
series fillseries(const dayrecord* day, int code, seriesvalue value, bool withoutstats = false);
// The same over several days, as one series (a sensor starts at its first value of the range).
series fillseries(const std::vector<reportday>& days, int code, seriesvalue value, bool withoutstats = false);

// The analog flow (code 28) scaled by the device's full-scale value and input range.
series fillanalogflow(const devicerecord& dev, const dayrecord* day);
series fillanalogflow(const devicerecord& dev, const std::vector<reportday>& days);

// Rounds every series' times down to the minute and gives each non-empty one the sorted
// union of those minutes, missingvalue where it has no point (the last point of a minute wins).
// Statistics stay those of the real points.
void mergeseries(std::vector<series*> all);

// "-0.50", "1.25"; aligned: the signed integer part takes at least two characters (" 1.25").
std::string decimal(int32_t hundredths, bool aligned);

}  // namespace velt
