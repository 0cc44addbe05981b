/*
 * Turns the logged events of one code into time and value points and prepares such series for a
 * shared time axis. The one-day overloads wrap their day in a list with offset 0 and call the list
 * versions, so the selection rules live in one place. Statistics have to be computed before
 * mergeseries runs, because the placeholders it inserts would otherwise count as readings.
 */
#include "reports/series.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "devicedata/eventtext.h"
#include "foundation/text.h"

namespace velt {

namespace {

// Reads a 16-bit two's complement number held in a wider integer: 65486 becomes -50, 32767 stays.
int32_t signed16(int32_t v) { return v > 32767 ? v - 65536 : v; }

}  // namespace

void series::computestats() {
    minimum = 99999;
    maximum = -99999;
    average = 0;
    // An empty series keeps its minimum above its maximum, and the division below never sees a
    // count of 0.
    if (values.empty()) return;
    int64_t sum = 0;
    for (int32_t v : values) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        sum += v;
    }
    average = static_cast<int32_t>(sum / static_cast<int64_t>(values.size()));
}

series fillseries(const dayrecord* day, int code, seriesvalue value, bool withoutstats) {
    if (day == nullptr) return series{};
    return fillseries(std::vector<reportday>{{day, 0}}, code, value, withoutstats);
}

series fillseries(const std::vector<reportday>& days, int code, seriesvalue value, bool withoutstats) {
    series s;
    bool started = false;
    for (const reportday& d : days) {
        if (d.day == nullptr) continue;
        for (const logentry& e : d.day->entries) {
            if (e.code != code) continue;
            int32_t v = 0, deciding = 0;
            switch (value) {
            case seriesvalue::p1signed: v = signed16(e.p1); deciding = e.p1; break;
            case seriesvalue::p3signed: v = signed16(e.p3); deciding = e.p3; break;
            case seriesvalue::p1: v = deciding = e.p1; break;
            case seriesvalue::p2: v = deciding = e.p2; break;
            case seriesvalue::flowatsampling:
                // p3 counts thousandths of p2's unit; the 5 rounds to the nearest hundredth, so 1
                // and 236 give 1241 / 10 = 124.
                v = (e.p2 * 1000 + e.p3 + 5) / 10;
                deciding = e.p2;
                break;
            }
            // started carries over from day to day, so a zero on a later day is kept once an
            // earlier day had a value.
            if (!started && deciding == 0) continue;
            started = true;
            s.add(d.offset + e.hour * 3600 + e.minute * 60 + e.second, v);
        }
    }
    if (!withoutstats) s.computestats();
    return s;
}

series fillanalogflow(const devicerecord& dev, const dayrecord* day) {
    if (day == nullptr) return series{};
    return fillanalogflow(dev, std::vector<reportday>{{day, 0}});
}

series fillanalogflow(const devicerecord& dev, const std::vector<reportday>& days) {
    // Statistics wait for the scaled values, while leading zeros are judged on the raw p1.
    series s = fillseries(days, 28, seriesvalue::p1, true);
    for (int32_t& v : s.values) v = analogflow(dev, v);
    s.computestats();
    return s;
}

void mergeseries(std::vector<series*> all) {
    std::vector<int32_t> minutes;
    for (series* s : all)
        for (int32_t& t : s->times) {
            t = t / 60 * 60;
            minutes.push_back(t);
        }
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    for (series* s : all) {
        // An empty series stays empty, so it does not turn into a row of placeholders.
        if (s->empty()) continue;
        std::map<int32_t, int32_t> at;
        for (size_t i = 0; i < s->count(); ++i) at[s->times[i]] = s->values[i];
        s->times = minutes;
        s->values.assign(minutes.size(), missingvalue);
        for (size_t i = 0; i < minutes.size(); ++i) {
            const auto it = at.find(minutes[i]);
            if (it != at.end()) s->values[i] = it->second;
        }
    }
}

std::string decimal(int32_t hundredths, bool aligned) {
    // The sign is written separately because -50 / 100 is 0 and would lose it.
    const long long a = std::llabs(static_cast<long long>(hundredths));
    const std::string whole = strprintf("%s%lld", hundredths < 0 ? "-" : "", a / 100);
    return strprintf(aligned ? "%2s.%02lld" : "%s.%02lld", whole.c_str(), a % 100);
}

}  // namespace velt
