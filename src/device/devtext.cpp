/*
 * Stateless parsing helpers over string views. The fields are returned as copies, and a parsed
 * number can report where it stopped so that a caller reads on from there.
 */
#include "device/devtext.h"

namespace velt::devtext {

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

std::vector<std::string> fields(std::string_view s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = s.find(',', pos);
        if (comma == std::string_view::npos) {
            // After a trailing comma pos equals the size, which substr accepts, so "a," gives "a"
            // and "".
            out.emplace_back(s.substr(pos));
            return out;
        }
        out.emplace_back(s.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

std::optional<std::uint32_t> number(std::string_view s, std::size_t pos, std::size_t* end) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    std::uint64_t v = 0;
    std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + static_cast<std::uint64_t>(s[pos] - '0');
        // Checked digit by digit, so v cannot wrap: 4294967295 passes, 4294967296 gives none and
        // leaves end untouched.
        if (v > 0xFFFFFFFFull) return std::nullopt;
        ++pos;
    }
    if (pos == start) return std::nullopt;
    if (end) *end = pos;
    return static_cast<std::uint32_t>(v);
}

}  // namespace velt::devtext
