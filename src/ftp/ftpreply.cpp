#include "ftp/ftpreply.h"

#include <array>

namespace velt {

namespace {

// Longest number a reply code or an address field can be while we still tell it from garbage.
constexpr int maxdigits = 9;

// Reads an optionally signed decimal number at text[pos], moving pos behind it.
bool readnumber(std::string_view text, size_t& pos, long& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    size_t start = pos;
    long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (pos - start >= maxdigits) return false;
        v = v * 10 + (text[pos++] - '0');
    }
    if (pos == start) return false;
    value = negative ? -v : v;
    return true;
}

}  // namespace

int replycode(std::string_view line) {
    size_t pos = 0;
    long code = 0;
    if (line.empty() || line[0] < '0' || line[0] > '9') return 0;
    if (!readnumber(line, pos, code)) return 0;
    return int(code);
}

pasvresult parsepasv(std::string_view reply) {
    pasvresult result;
    size_t open = reply.find('(');
    if (open == std::string_view::npos) {
        result.outcome = pasvresult::status::noparenthesis;
        return result;
    }
    std::string_view from = reply.substr(open);
    while (!from.empty() && (from.back() == '\r' || from.back() == '\n')) from.remove_suffix(1);
    result.from = std::string(from);
    result.outcome = pasvresult::status::invalid;

    std::array<long, 6> v{};
    size_t pos = 1;
    for (size_t i = 0; i < v.size(); ++i) {
        while (pos < from.size() && from[pos] == ' ') ++pos;
        if (!readnumber(from, pos, v[i])) return result;
        while (pos < from.size() && from[pos] == ' ') ++pos;
        char expected = i + 1 < v.size() ? ',' : ')';
        if (pos >= from.size() || from[pos] != expected) return result;
        ++pos;
    }
    if (v[0] < 1 || v[0] > 255) return result;
    for (size_t i = 1; i < 4; ++i)
        if (v[i] < 0 || v[i] > 255) return result;
    // Each port byte must be a byte: 0,256 would otherwise pass as port 256.
    if (v[4] < 0 || v[4] > 255 || v[5] < 0 || v[5] > 255) return result;
    long port = v[4] * 256 + v[5];
    if (port < 1 || port > 65535) return result;
    result.ip = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                std::to_string(v[3]);
    result.port = uint16_t(port);
    result.outcome = pasvresult::status::ok;
    return result;
}

}  // namespace velt
