// deloldfilesthread: deletes files older than their folder's limit below the data folder
// ("tmp": 180 minutes, "log": 14400 minutes), at start and then every 4 hours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt {

struct oldfilerule {
    std::string folder;  // below appdatadir
    uint32_t maxageminutes;
};

// The rules the thread uses.
std::vector<oldfilerule> oldfilerules();

// One sweep over the rules at the given time (minutes since day one); returns files deleted.
// Stops early when `running` is cleared. pausems is the rest after each deletion.
int sweepoldfiles(const std::vector<oldfilerule>& rules, uint32_t nowminutes, uint32_t pausems = 100);

// The thread's routine (started by workers::startall).
void deloldfilesthread();

}  // namespace velt
