#pragma once
// printf-style formatting into a std::string, for the device's short answers and lines.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace samplersim {

template <class... Args>
std::string fmt(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

// The device keeps its texts in ISO 8859-1, one byte per character ("\xe4" for "ä"), with the
// euro sign at 0x80. Command-line texts arrive as UTF-8; none when one of their characters has no
// byte of its own there (or the text is no UTF-8).
inline std::optional<std::string> utf8_to_device(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        if (b < 0x80) {
            out += char(b);
            ++i;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < text.size() && (uint8_t(text[i + 1]) & 0xc0) == 0x80) {
            const uint32_t cp = uint32_t(b & 0x1f) << 6 | (uint8_t(text[i + 1]) & 0x3f);
            if (cp < 0xa0) return std::nullopt;
            out += char(cp);
            i += 2;
        } else if (text.compare(i, 3, "\xe2\x82\xac") == 0) {
            out += '\x80';
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace samplersim
