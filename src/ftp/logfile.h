// The device's log files ("LOG/log_*.csv"): one event per line,
//
//   log[12];01.05.2018;10:20:30;2;1;0;0
//
// with the record number, date, time, event code and P1 to P3, separated by ";".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/commanddata.h"

namespace velt {

// Lines of a log file longer than this are cut; the rest reads as a line of its own.
constexpr size_t logfilemaxline = 999;

// logfilerecord: foundation/commanddata.h (it travels to the data manager as it is).

// A file is valid when every non-empty line begins with "log[", holds exactly six ";" and
// contains "]", ":" and ".". One bad line makes the whole file invalid.
bool validlogfile(std::string_view text);

// The events of a log file in file order. Lines with a date or time out of range or with event
// code 0 are left out. P0 counts the events of one second: 0 for the first, then 1, 2, ...
std::vector<logfilerecord> parselogfile(std::string_view text);

}  // namespace velt
