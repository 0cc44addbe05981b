// The BIFF8 workbook stream of a celltable: workbook globals, one sheet "Sheet1", its cells.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/celltable.h"

namespace velt {

// BIFF8 limits: record bodies above this go on in CONTINUE records; rows and columns a sheet holds.
constexpr size_t biff_maxbody = 8224;
constexpr int biff_maxrows = 65536;
constexpr int biff_maxcols = 256;
constexpr size_t biff_maxstring = 65535;  // UTF-16 units of one SST string

std::vector<uint8_t> biff_workbook(const celltable& table);

}  // namespace velt
