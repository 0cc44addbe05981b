// The encoder's algorithm in its plainest form (backwards scan for the nearest repeat, one
// literal or match at a time): the oracle the fast encoder must match byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace velt::testing {

// The input must not be empty, since the first byte is written without a check. The first two
// bytes are literals; after that a search is made only when the counter reaches the interval, with
// 100 first at position 101. A failed search sets the counter to 0, and a match sets it to 90, so
// the tenth byte after the match is searched next.
inline std::vector<std::uint8_t> referencecompress(const std::vector<std::uint8_t>& in, bool ownform,
                                                   std::uint32_t interval = 100) {
    static const int lbase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lextra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int dbase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
    std::vector<std::uint8_t> out;
    std::uint32_t byte = 0;
    int nbits = 0;
    // Numbers go out lowest bit first, while huff sends codes highest bit first, as deflate
    // requires.
    auto bits = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; i++) {
            byte |= ((v >> i) & 1) << nbits;
            if (++nbits == 8) {
                out.push_back(static_cast<std::uint8_t>(byte));
                byte = 0;
                nbits = 0;
            }
        }
    };
    auto huff = [&](std::uint32_t code, int n) {
        for (int i = n - 1; i >= 0; i--) bits((code >> i) & 1, 1);
    };
    auto literal = [&](int v) {
        if (v < 144)
            huff(0x30 + v, 8);
        else
            huff(0x190 + v - 144, 9);
    };
    const std::size_t n = in.size();
    out.push_back(ownform ? 0x00 : 0x78);
    out.push_back(ownform ? 0x04 : 0x9C);
    // 3 is the final-block bit followed by block type 1, fixed codes; the own form writes three
    // zero bits instead.
    bits(ownform ? 0 : 3, 3);
    literal(in[0]);
    if (n > 1) literal(in[1]);
    std::uint32_t c = 0, k = interval;
    for (std::size_t p = 2; p < n; p++) {
        if (++c < k) {
            literal(in[p]);
            continue;
        }
        long found = -1;
        // No search starts in the last nine bytes, which also keeps the three-byte comparison
        // inside the input.
        if (n - p >= 10) {
            long low = p > 32000 ? static_cast<long>(p - 32000) : 0;
            // Going backwards finds the nearest repeat, not the longest, at a distance of at most
            // 32000.
            for (long j = static_cast<long>(p) - 1; j >= low; j--)
                if (in[j] == in[p] && in[j + 1] == in[p + 1] && in[j + 2] == in[p + 2]) {
                    found = j;
                    break;
                }
        }
        if (found < 0) {
            literal(in[p]);
            c = 0;
            continue;
        }
        // The repeat may run past p into the bytes it produces: in a run of zeros the distance is
        // 1 and the length still reaches 258.
        std::size_t len = 0;
        while (len < 258 && p + len < n && in[found + len] == in[p + len]) len++;
        // Searching from the top gives length 258 its own last symbol, 285, instead of 227 plus 31
        // extra.
        int li = 28;
        while (lbase[li] > static_cast<int>(len)) li--;
        int sym = 257 + li;
        if (sym < 280)
            huff(sym - 256, 7);
        else
            huff(0xC0 + sym - 280, 8);
        bits(static_cast<std::uint32_t>(len - lbase[li]), lextra[li]);
        std::size_t d = p - found;
        int di = 29;
        while (dbase[di] > static_cast<int>(d)) di--;
        huff(di, 5);
        // Distance 300 has di = 16 and base 257, so 43 follows in 16 / 2 - 1 = 7 bits.
        bits(static_cast<std::uint32_t>(d - dbase[di]), di < 4 ? 0 : di / 2 - 1);
        // One less than the length, because the loop adds 1 itself.
        p += len - 1;
        c = k - k / 10;
    }
    huff(0, 7);
    if (nbits) bits(0, 8 - nbits);
    // Adler-32 of the unpacked input, appended highest byte first.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : in) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    std::uint32_t sum = b << 16 | a;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(sum >> s));
    return out;
}

}  // namespace velt::testing
