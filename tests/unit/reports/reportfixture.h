// A device record with one day of events, for the report tests.
#pragma once

#include <initializer_list>

#include "devicedata/devicerecord.h"
#include "reports/reports.h"

namespace velt::testing {

// The parameters default to 0, so a test writes only those its event needs.
struct ev {
    int code, hour, minute, second, p1 = 0, p2 = 0, p3 = 0;
};

inline devicerecord devicewith(std::initializer_list<ev> events, int day = 9, int month = 3, int year = 2026) {
    devicerecord dev;
    dev.serial = "SK4-1";
    dev.name = "Nord";
    dayrecord& d = dev.findorcreateday(day, month, year);
    d.loaded = true;
    for (const ev& e : events) d.entries.push_back({e.code, e.hour, e.minute, e.second, e.p1, e.p2, e.p3, 0});
    return dev;
}

// The date matches the defaults of devicewith; change both together, or the report looks at a day
// without events. Only the made stamp depends on the clock.
inline reportrequest request(reportkind kind, reportformat format, int filter = allevents) {
    reportrequest rq;
    rq.kind = kind;
    rq.format = format;
    rq.day = 9;
    rq.month = 3;
    rq.year = 2026;
    rq.filter = filter;
    rq.semicolon = true;
    rq.made = clocknow();
    return rq;
}

}  // namespace velt::testing
