#include "codecs/checksums.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {

namespace {
constexpr std::uint32_t kadlermod = 65521;
// Largest run of bytes whose sums cannot overflow 32 bits before the modulo (as zlib's NMAX).
constexpr std::size_t kadlerrun = 5552;
[[maybe_unused]] constexpr std::size_t kadlerblock = 32;

// Table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are folded in
// with eight independent look-ups (slicing by eight).
using crctables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr crctables makecrctables() {
    crctables t{};
    for (std::uint32_t n = 0; n < 256; n++) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < t.size(); k++)
        for (std::uint32_t n = 0; n < 256; n++) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}
constexpr crctables kcrctables = makecrctables();
}  // namespace

#if defined(__SSE2__)
// Sixteen bytes at a time: per block the byte sum (psadbw), the bytes weighted 16..1 (pmaddwd),
// and the sums before it, which each enter b sixteen more times. Totals are combined in 64 bits.
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
    std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightlo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weighthi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    auto lanes64 = [](__m128i v) {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    while (n > 0) {
        std::size_t run = n < kadlerrun ? n : kadlerrun;
        n -= run;
        const std::size_t blocks = run / 16;
        __m128i sums = zero, before = zero, weighted = zero;
        for (std::size_t k = 0; k < blocks; k++, p += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            before = _mm_add_epi64(before, sums);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(x, zero));
            weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x, zero), weightlo),
                                                             _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), weighthi)));
        }
        const __m128i w = _mm_add_epi32(weighted, _mm_shuffle_epi32(weighted, 0x4E));
        const std::uint64_t wsum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(w)) +
                                   static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 0x55))));
        b += 16 * blocks * a + 16 * lanes64(before) + wsum;
        a += lanes64(sums);
        for (run -= 16 * blocks; run > 0; run--) {
            a += *p++;
            b += a;
        }
        a %= kadlermod;
        b %= kadlermod;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}
#else
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n > 0) {
        std::size_t run = n < kadlerrun ? n : kadlerrun;
        n -= run;
        // Blocks of kadlerblock bytes: b gains kadlerblock * a plus the bytes weighted by how
        // many sums they enter, which the compiler can add up in parallel.
        for (; run >= kadlerblock; run -= kadlerblock, p += kadlerblock) {
            std::uint32_t sum = 0, weighted = 0;
            for (std::size_t i = 0; i < kadlerblock; i++) {
                sum += p[i];
                weighted += static_cast<std::uint32_t>(kadlerblock - i) * p[i];
            }
            b += static_cast<std::uint32_t>(kadlerblock) * a + weighted;
            a += sum;
        }
        while (run--) {
            a += *p++;
            b += a;
        }
        a %= kadlermod;
        b %= kadlermod;
    }
    return (b << 16) | a;
}
#endif

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    const auto& t = kcrctables;
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace velt
