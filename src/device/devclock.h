// The clock the device link measures its time-outs with (program clock, milliseconds since start)
// and the local time of day for the traffic log.
#pragma once

#include <cstdint>

namespace velt::devclock {

std::uint32_t nowms();

struct hms {
    int hour, minute, second;
};
hms localhms();

struct datetime {
    int day, month, year, hour, minute, second;
};
datetime localnow();

void sleepms(int ms);

}  // namespace velt::devclock
