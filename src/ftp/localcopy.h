// The device folder's copies of the device's log files. A copy is named after what the listing
// said about the remote file, so an existing copy means the remote file did not change:
//
//   <size>_<date text as a safe name>_<remote name as a safe name>     1234_mar_5_10_20_log_20240305.csv
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

// The file name (no folder) of the local copy of a listed log file.
std::string localcopyname(uint32_t size, std::string_view datetext, std::string_view remotename);

// True when `filename` is a copy of `remotename` made by localcopyname (any size or date).
bool iscopyof(std::string_view filename, std::string_view remotename);

}  // namespace velt
