#include "codecs/checksums.h"

#include <array>

namespace velt {

namespace {
constexpr std::uint32_t kadlermod = 65521;
// Largest run of bytes whose sums cannot overflow 32 bits before the modulo (as zlib's NMAX).
constexpr std::size_t kadlerrun = 5552;
constexpr std::size_t kadlerblock = 32;

constexpr std::array<std::uint32_t, 256> makecrctable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; n++) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto kcrctable = makecrctable();
}  // namespace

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

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (std::uint8_t byte : data) c = kcrctable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace velt
