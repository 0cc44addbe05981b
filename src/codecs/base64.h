// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Groups of three bytes to four characters; the last group padded with "=" or "==". Every
// byte of the view is encoded, NULs included (binary data such as PNG bytes in a string).
std::string base64encode(std::span<const std::uint8_t> data);
std::string base64encode(std::string_view data);

// Decodes four characters at a time into out: group k goes to 3k..3k+2 followed by a NUL, and
// decoding stops before a group that would not fit with its NUL. Characters outside the
// alphabet (padding included) count as 0, characters past the end of the text (or its first
// NUL) likewise. Returns the bytes written, the NUL not counted.
std::size_t base64decode(std::string_view text, std::uint8_t* out, std::size_t capacity);

// The whole text decoded, without the zero bytes that stand for trailing "=" padding.
std::vector<std::uint8_t> base64decodebytes(std::string_view text);

}  // namespace velt
