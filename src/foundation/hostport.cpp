/*
 * Splits a text into host and port by first assuming it is all host and overwriting that result
 * only once a valid port or a closed bracket has been found.
 */
#include "foundation/hostport.h"

#include <optional>

namespace velt {

namespace {

std::optional<uint16_t> portnumber(std::string_view digits) {
    // Five digits keep v at 99999 or less, so it cannot overflow before the range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v == 0 || v > 65535) return std::nullopt;
    return uint16_t(v);
}

}  // namespace

hostport parsehostport(std::string_view text, uint16_t defaultport) {
    hostport r {std::string(text), defaultport, false};
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return r;
        std::string_view after = text.substr(close + 1);
        if (after.empty()) {
            r.host = std::string(text.substr(1, close - 1));
        } else if (after[0] == ':') {
            // "[::1]:8080" gives "::1" and 8080; "[::1]:0" keeps its brackets and the default
            // port.
            if (auto p = portnumber(after.substr(1))) {
                r.host = std::string(text.substr(1, close - 1));
                r.port = *p;
                r.hadport = true;
            }
        }
        return r;
    }
    const size_t colon = text.rfind(':');
    // In "::1" the first colon is at 0 and the last at 1, so nothing is split off.
    if (colon == std::string_view::npos || text.find(':') != colon) return r;  // none, or a bare v6 address
    if (auto p = portnumber(text.substr(colon + 1))) {
        r.host = std::string(text.substr(0, colon));
        r.port = *p;
        r.hadport = true;
    }
    return r;
}

}  // namespace velt
