/*
 * Converts between bytes and base64 text in groups of three bytes and four characters. The text
 * overload of the encoder hands its characters on as bytes. Both decoders cut the text at its
 * first NUL; base64decodebytes sizes a buffer, has base64decode fill it with whole groups, then
 * trims the excess. Bad characters become zero bits, so malformed text raises no error.
 */
#include "codecs/base64.h"

#include <array>

namespace velt {

namespace {
constexpr char kalphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kgroupbytes = 3;
constexpr std::size_t kgroupchars = 4;

constexpr std::array<std::uint8_t, 128> makedecodetable() {
    std::array<std::uint8_t, 128> t{};
    for (std::uint8_t i = 0; i < 64; i++) t[static_cast<unsigned char>(kalphabet[i])] = i;
    return t;
}
constexpr auto kdecode = makedecodetable();

std::uint8_t value(unsigned char c) { return c < 128 ? kdecode[c] : 0; }

// Characters past the end of the text count as 0.
void decodegroup(std::string_view text, std::size_t at, std::uint8_t* out) {
    std::uint8_t c[kgroupchars];
    for (std::size_t i = 0; i < kgroupchars; i++)
        c[i] = at + i < text.size() ? value(static_cast<unsigned char>(text[at + i])) : 0;
    // The casts drop bits above the byte: "TWFu" gives 19, 22, 5, 46, and 19 << 2 | 22 >> 4 is 77,
    // "M".
    out[0] = static_cast<std::uint8_t>(c[0] << 2 | c[1] >> 4);
    out[1] = static_cast<std::uint8_t>(c[1] << 4 | c[2] >> 2);
    out[2] = static_cast<std::uint8_t>(c[2] << 6 | c[3]);
}

std::string_view untilnul(std::string_view text) {
    std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}
}  // namespace

std::string base64encode(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + kgroupbytes <= data.size(); i += kgroupbytes) {
        std::uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += kalphabet[v >> 18];
        out += kalphabet[(v >> 12) & 63];
        out += kalphabet[(v >> 6) & 63];
        out += kalphabet[v & 63];
    }
    std::size_t rest = data.size() - i;
    if (rest > 0) {
        // Leftover bytes sit at the top of the 24 bits, zeros below: a lone "M" (77) yields 19 and
        // 16, hence "TQ==".
        std::uint32_t v = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
        out += kalphabet[v >> 18];
        out += kalphabet[(v >> 12) & 63];
        out += rest == 2 ? kalphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64encode(std::string_view text) {
    return base64encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::size_t base64decode(std::string_view text, std::uint8_t* out, std::size_t capacity) {
    text = untilnul(text);
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += kgroupchars) {
        // Each NUL is overwritten by the next group, so only the last needs room: capacity 7 holds
        // two groups, 6 just one.
        if (written + kgroupbytes + 1 > capacity) break;
        decodegroup(text, at, out + written);
        written += kgroupbytes;
        out[written] = 0;
    }
    if (written == 0 && capacity > 0) out[0] = 0;
    return written;
}

std::vector<std::uint8_t> base64decodebytes(std::string_view text) {
    text = untilnul(text);
    // The extra byte takes the final NUL; without it the last group would be refused.
    std::vector<std::uint8_t> out((text.size() + 3) / 4 * 3 + 1);
    std::size_t n = base64decode(text, out.data(), out.size());
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') pad++;
    // Unpadded texts end in a short group: 2 characters carry 1 byte, 3 carry 2.
    std::size_t real = text.size() * 3 / 4 - pad;
    // "TWE=" writes 3 bytes but keeps 4 * 3 / 4 - 1 = 2.
    out.resize(n < real ? n : real);
    return out;
}

}  // namespace velt
