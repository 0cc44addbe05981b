// Checksums of the zlib and PNG formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velt {

// RFC 1950 Adler-32 (start value 1).
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// PNG/zlib CRC-32 (reflected 0xEDB88320). Pass the previous result to continue a running CRC.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace velt
