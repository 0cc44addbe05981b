// The fleet page: every known sampler in one table (fleetrows.h) with its collection state,
// sorted by any column, updated live on the page's timer; "collect now", pause and resume per
// row and for all; the schedule editor (one connection, the defaults for new ones, all).
// The gateway's first page after a remote login; a menu entry on the desktop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collector/fleetrows.h"

namespace velt {

class pagetable;

void registerfleetpage(pagetable& t);

// The columns, in the order shown; each can sort the table.
enum class fleetcolumn {
    name, serial, address, schedule, lastattempt, reason, lastsuccess, nextattempt, failures, newevents, battery,
    temperature, bottles, errors,
};
constexpr int fleetcolumns = 14;

// Texts compared as a person orders them: runs of digits by their value ("Werk 9" before
// "Werk 10"); -1, 0 or 1.
int naturalcompare(std::string_view a, std::string_view b);

// Sorts rows by a column (rows without a value last, whatever the direction); ties by name
// and address.
void sortfleetrows(std::vector<fleetrow>& rows, fleetcolumn by, bool descending);

struct fleettableview {
    fleetcolumn sort = fleetcolumn::name;
    bool descending = false;
    int32_t batterylow = defaultbatterylow;  // hundredths of a volt
    int64_t nowms = 0;                        // for "today" in times
};

// The table's HTML (translatable texts marked); row i's actions name index i. Device and
// collector texts are escaped.
std::string fleettablehtml(const std::vector<fleetrow>& rows, const fleettableview& view);
// The line above the table: how many samplers, failing, battery low, clock off, running.
std::string fleetsummaryhtml(const std::vector<fleetrow>& rows, int32_t batterylow);

}  // namespace velt
