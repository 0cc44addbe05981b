#include "ftp/logfile.h"

#include <algorithm>
#include <array>

namespace velt {

namespace {

constexpr size_t separatorsperline = 6;
constexpr int minyear = 1900, maxyear = 3000;

// Calls fn for each line of text, cut to logfilemaxline characters; CRs do not count as text.
// Not textlines: the rest of a cut line is read as a line of its own, as the device's reader does.
template <typename Fn>
void forlines(std::string_view text, Fn fn) {
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        line.clear();
        while (pos < text.size() && line.size() < logfilemaxline) {
            char c = text[pos++];
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        fn(std::string_view(line));
    }
}

// Reads an optionally signed decimal number, moving pos behind it; false when there is none.
bool number(std::string_view text, size_t& pos, int& value) {
    bool negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    size_t start = pos;
    long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9)
        v = v * 10 + (text[pos++] - '0');
    if (pos == start) return false;
    value = int(negative ? -v : v);
    return true;
}

// Reads "n<sep>n<sep>n" (date or time) from a whole field.
bool triple(std::string_view field, char sep, int& a, int& b, int& c) {
    size_t pos = 0;
    if (!number(field, pos, a) || pos >= field.size() || field[pos++] != sep) return false;
    if (!number(field, pos, b) || pos >= field.size() || field[pos++] != sep) return false;
    return number(field, pos, c);
}

bool inrange(const logfilerecord& r) {
    return r.day >= 1 && r.day <= 31 && r.month >= 1 && r.month <= 12 && r.year >= minyear &&
           r.year <= maxyear && r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59 &&
           r.second >= 0 && r.second <= 59 && r.code != 0;
}

bool sameinstant(const logfilerecord& a, const logfilerecord& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

}  // namespace

bool validlogfile(std::string_view text) {
    bool valid = true;
    forlines(text, [&](std::string_view line) {
        if (line.empty() || !valid) return;
        valid = line.starts_with("log[") &&
                size_t(std::count(line.begin(), line.end(), ';')) == separatorsperline &&
                line.find(']') != std::string_view::npos && line.find(':') != std::string_view::npos &&
                line.find('.') != std::string_view::npos;
    });
    return valid;
}

std::vector<logfilerecord> parselogfile(std::string_view text) {
    std::vector<logfilerecord> records;
    forlines(text, [&](std::string_view raw) {
        if (raw.find(';') == std::string_view::npos || raw.find("log[") == std::string_view::npos) return;
        std::string line;
        for (char c : raw)
            if (c != ' ') line += c;
        std::array<std::string_view, separatorsperline + 1> fields{};
        std::string_view rest = line;
        for (size_t i = 0; i < fields.size(); ++i) {
            size_t semi = rest.find(';');
            fields[i] = rest.substr(0, semi);
            if (semi == std::string_view::npos) {
                if (i + 1 < fields.size()) return;
                break;
            }
            rest.remove_prefix(semi + 1);
        }
        logfilerecord r;
        if (!triple(fields[1], '.', r.day, r.month, r.year)) return;
        if (!triple(fields[2], ':', r.hour, r.minute, r.second)) return;
        int* values[] = {&r.code, &r.p1, &r.p2, &r.p3};
        for (size_t i = 0; i < 4; ++i) {
            size_t pos = 0;
            if (!number(fields[3 + i], pos, *values[i])) return;
        }
        if (!inrange(r)) return;
        // The date counts too: the same clock time on another day starts a new second.
        if (!records.empty() && sameinstant(records.back(), r)) r.p0 = records.back().p0 + 1;
        records.push_back(r);
    });
    return records;
}

}  // namespace velt
