// RFC 1951 constants shared by the inflater and the encoders, and the encoders' match length.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velt::deflateformat {

inline constexpr int kendofblock = 256;
inline constexpr int kfirstlength = 257;
inline constexpr int klastlength = 285;  // 286 and 287 exist in the fixed code but are invalid
inline constexpr int kdistcodes = 30;    // 30 and 31 likewise
inline constexpr int kmaxbits = 15;      // longest Huffman code
inline constexpr int kmaxlitlen = 288;
inline constexpr int kmaxdist = 32;
inline constexpr int kcodelencodes = 19;
inline constexpr int kmaxmatch = 258;

inline constexpr std::array<std::uint16_t, 29> klengthbase = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> klengthextra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kdistbase = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kdistextra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr std::array<std::uint8_t, 19> kcodelenorder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Fixed literal/length code lengths (RFC 1951 3.2.6).
constexpr int fixedlength(int symbol) {
    return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}

constexpr std::uint32_t reversebits(std::uint32_t code, int len) {
    std::uint32_t r = 0;
    for (int i = 0; i < len; i++) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Encoders: equal bytes at a and b (a before b, the first `from` known equal), up to maxlen;
// eight at a time while both words lie inside the match.
inline std::size_t matchlength(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t maxlen) {
    std::size_t len = from;
    if constexpr (std::endian::native == std::endian::little) {
        while (len + 8 <= maxlen) {
            std::uint64_t x, y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (x != y) return len + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            len += 8;
        }
    }
    while (len < maxlen && a[len] == b[len]) len++;
    return len;
}

}  // namespace velt::deflateformat
