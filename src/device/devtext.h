// Small text helpers of the device link: substrings, comma fields, numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::devtext {

bool contains(std::string_view hay, std::string_view needle);
// Comma-separated fields, left to right; an empty text gives one empty field.
std::vector<std::string> fields(std::string_view s);
// The decimal number starting at `pos` (after any spaces); none when there is no digit or it
// does not fit 32 bits. `end` receives the position after the number.
std::optional<std::uint32_t> number(std::string_view s, std::size_t pos, std::size_t* end = nullptr);

}  // namespace velt::devtext
