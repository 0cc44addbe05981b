/*
 * Converts dates between text and numbers, telling the three orders apart by where the separators
 * stand. A list line is parsed by readshowndate and written again by showndate, and a line that
 * does not parse passes through unchanged. The form is checked but not the calendar, so 31.02.2026
 * is accepted.
 */
#include "reports/showndates.h"

#include <cstdio>

#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

// Reads exactly `digits` decimal digits at `pos`.
bool number(std::string_view s, size_t pos, size_t digits, int& out) {
    if (pos + digits > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    // Written after the last digit has passed, so a failed read leaves out as it was.
    out = v;
    return true;
}

}  // namespace

std::string showndate(int day, int month, int year, int language) {
    if (language == dayfirstlanguage) return strprintf("%02d.%02d.%04d", day, month, year);
    return strprintf("%04d-%02d-%02d", year, month, day);
}

std::optional<shownmoment> readshowndate(std::string_view s) {
    constexpr size_t datelength = 10, timelength = 9;  // "hh:mm:ss" after a blank
    // Fixing the length at 10 or 19 also keeps the indexed reads below inside the text.
    if (s.size() != datelength && s.size() != datelength + timelength) return std::nullopt;
    shownmoment m;
    bool ok = false;
    // With dashes the position decides: 2026-03-05 has them at 4 and 7, 03-05-2026 at 2 and 5, and
    // both mean 5 March.
    if (s[2] == '.' && s[5] == '.')
        ok = number(s, 0, 2, m.day) && number(s, 3, 2, m.month) && number(s, 6, 4, m.year);
    else if (s[4] == '-' && s[7] == '-')
        ok = number(s, 0, 4, m.year) && number(s, 5, 2, m.month) && number(s, 8, 2, m.day);
    else if (s[2] == '-' && s[5] == '-')
        ok = number(s, 0, 2, m.month) && number(s, 3, 2, m.day) && number(s, 6, 4, m.year);
    if (!ok) return std::nullopt;
    if (s.size() > datelength) {
        if (s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
        if (!number(s, 11, 2, m.hour) || !number(s, 14, 2, m.minute) || !number(s, 17, 2, m.second)) return std::nullopt;
        m.withtime = true;
    }
    return m;
}

std::string shownlistline(std::string_view line, int language) {
    const auto m = readshowndate(line);
    if (!m) return std::string(line);
    std::string out = showndate(m->day, m->month, m->year, language);
    if (m->withtime) out += strprintf(" %02d:%02d:%02d", m->hour, m->minute, m->second);
    return out;
}

std::string shownlist(std::string_view list, int language) {
    std::string out;
    for (std::string_view line : textlines(list)) {
        out += shownlistline(line, language);
        out += '\n';
    }
    return out;
}

}  // namespace velt
