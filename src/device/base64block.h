// Decoding of the Base64 text of one TCP block: characters outside the alphabet (and "=") count
// as 0, so a damaged block still decodes to 480 bytes and fails its checksum instead.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velt::base64block {

void decode(std::string_view text, std::array<std::uint8_t, 480>& out);

}  // namespace velt::base64block
