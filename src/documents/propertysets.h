// The summary information and document summary information streams that accompany a workbook.
#pragma once

#include <cstdint>
#include <vector>

namespace velt {

std::vector<uint8_t> summaryinformation();
std::vector<uint8_t> documentsummaryinformation();

}  // namespace velt
