// Taking apart the lines of a Unix-style LIST answer of the device's "LOG" directory:
//
//   -rw-r--r--   1 owner    group        1234 Mar  5 10:20 log_20240305.csv
//
// The name is the text after the last space, the size the fourth field before it, and the three
// fields between size and name are the date text that tells whether a remote file changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

struct listingentry {
    std::string name;      // remote file name, as the server listed it
    uint32_t size = 0;     // bytes, from the listing
    std::string datetext;  // the date fields, runs of spaces folded to one ("Mar 5 10:20")
};

// Splits one listing line (a trailing CR is ignored). Runs of spaces count as one separator, so
// ls-style padding of the day ("Mar  5") reads the same as a single space. None for a line with
// too few fields or a size that is not a plain decimal number.
std::optional<listingentry> parselistingline(std::string_view line);

// True for the device's log files: names that begin with "log_" and end with ".csv".
bool islogfilename(std::string_view name);

}  // namespace velt
