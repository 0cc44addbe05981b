// UTF-8 to 16-bit units for the spreadsheet strings and glyph drawing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velt {

std::vector<uint16_t> utf8_to_units(std::string_view utf8);

}  // namespace velt
