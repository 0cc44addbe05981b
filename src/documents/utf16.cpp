/*
 * Decodes UTF-8 one lead byte at a time into 16-bit units and carries on past malformed input
 * instead of stopping.
 */
#include "documents/utf16.h"

namespace velt {

std::vector<uint16_t> utf8_to_units(std::string_view s) {
    std::vector<uint16_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = b;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF0) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        }
        size_t j = 1;
        for (; j <= extra && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80; j++)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + j]) & 0x3F);
        // j reaches extra + 1 only when all continuation bytes were there. C3 28 stops at j = 1
        // and gives the two units C3 and 28.
        if (j <= extra) {
            // a broken sequence: take the lead byte as Latin-1
            out.push_back(b);
            i++;
            continue;
        }
        out.push_back(static_cast<uint16_t>(cp));
        i += j;
    }
    return out;
}

}  // namespace velt
