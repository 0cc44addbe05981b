/*
 * Packs each group of four Base64 characters into three bytes of a fixed 480-byte result, which is
 * zeroed first so that short text leaves zeros at its end.
 */
#include "device/base64block.h"

namespace velt::base64block {

namespace {
std::uint8_t value(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}
}  // namespace

void decode(std::string_view text, std::array<std::uint8_t, 480>& out) {
    out.fill(0);
    for (std::size_t g = 0; g * 3 + 2 < out.size() && g * 4 < text.size(); ++g) {
        std::uint8_t c[4];
        for (int i = 0; i < 4; ++i) c[i] = g * 4 + i < text.size() ? value(text[g * 4 + i]) : 0;
        // The casts drop bits already stored in the byte before: "TWFu" has the values 19, 22, 5,
        // 46 and gives 77, 97, 110.
        out[g * 3] = static_cast<std::uint8_t>(c[0] << 2 | c[1] >> 4);
        out[g * 3 + 1] = static_cast<std::uint8_t>(c[1] << 4 | c[2] >> 2);
        out[g * 3 + 2] = static_cast<std::uint8_t>(c[2] << 6 | c[3]);
    }
}

}  // namespace velt::base64block
