// The summary information and document summary information streams that accompany a workbook.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace velt {

// Author and last author: the program's name; application: its name and version; created and
// last saved: `made`.
std::vector<uint8_t> summaryinformation(std::time_t made);
std::vector<uint8_t> documentsummaryinformation();

}  // namespace velt
