/*
 * Turns attempt records into comma-separated lines and back, and spreads them over one file per
 * local day. An append formats the record and picks the file from its start time. Reading and
 * rotation both list the folder and recover each day from the file name, so files outside the
 * wanted span are judged without being opened. The store holds just its directory and caches
 * nothing, so each call works from what is on disk. Formatting and parsing must agree on field
 * order and count.
 */
#include "collector/attempts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "devicedata/connections.h"
#include "foundation/textlines.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace velt::collector {

namespace {

// Indexed by the value of attemptresult, so the order must follow the enum. The words are also
// what stands in the files: renaming one makes older lines unparsable.
constexpr std::string_view names[] = {"ok", "failed", "refused", "timeout", "crashed", "skipped"};
constexpr char fileprefix[] = "attempts_";
constexpr char filesuffix[] = ".csv";
constexpr size_t fieldcount = 12;
constexpr int64_t dayms = 86400000;

std::string dayname(int64_t ms) {
    const std::tm tm = platform::localtimeof(static_cast<std::time_t>(ms / 1000));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%04d%02d%02d%s", fileprefix, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  filesuffix);
    return buf;
}

// The day a file name stands for, as the Unix ms of its local midnight; none for other names.
std::optional<int64_t> dayofname(const std::string& name) {
    const size_t prefix = sizeof fileprefix - 1, suffix = sizeof filesuffix - 1;
    // The exact length, 9 + 8 + 4 = 21 characters, is tested first, so the suffix comparison at 17
    // cannot start past the end of a shorter name.
    if (name.size() != prefix + 8 + suffix || name.rfind(fileprefix, 0) != 0 ||
        name.compare(prefix + 8, suffix, filesuffix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix, 8);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return int64_t(platform::calendartimeoflocal(std::atoi(digits.substr(0, 4).c_str()),
                                                 std::atoi(digits.substr(4, 2).c_str()),
                                                 std::atoi(digits.substr(6, 2).c_str()), 0, 0, 0)) *
           1000;
}

std::optional<int64_t> number(const std::string& f) {
    // 20 characters hold the longest int64 value, "-9223372036854775808".
    if (f.empty() || f.size() > 20) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(f.c_str(), &end, 10);
    // Text left after the digits refuses the whole field, so "12x" is no number rather than 12.
    if (*end) return std::nullopt;
    return v;
}

// Keeps empty fields, at the end too: "a,,b," gives four. It knows no quoting, so a comma inside a
// text has to be encoded before the line is written.
std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t comma = line.find(',', at);
        out.emplace_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) return out;
        at = comma + 1;
    }
}

}  // namespace

std::string_view resultname(attemptresult r) { return names[static_cast<size_t>(r)]; }

std::optional<attemptresult> resultofname(std::string_view name) {
    for (size_t i = 0; i < std::size(names); ++i)
        if (names[i] == name) return static_cast<attemptresult>(i);
    return std::nullopt;
}

std::string formatattempt(const attempt& a) {
    // A reason is one line of the read's words: line ends would split the record.
    std::string reason = a.reason;
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    std::replace(reason.begin(), reason.end(), '\r', ' ');
    return std::to_string(a.start) + "," + std::to_string(a.end) + "," + encodeconnectionfield(a.serial) + "," +
           encodeconnectionfield(a.name) + "," + encodeconnectionfield(a.address) + "," +
           std::string(resultname(a.result)) + "," + std::to_string(a.exitcode) + "," +
           encodeconnectionfield(reason) + "," + std::to_string(a.newevents) + "," + std::to_string(a.bytes) + "," +
           (a.clockdiff ? std::to_string(*a.clockdiff) : std::string()) + "," + (a.clockset ? "1" : "0") + "\n";
}

std::optional<attempt> parseattempt(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::vector<std::string> f = split(line);
    // A line cut short fails here, or at the clockset test below when the cut falls right after
    // the last comma.
    if (f.size() != fieldcount) return std::nullopt;
    attempt a;
    const auto start = number(f[0]), end = number(f[1]), code = number(f[6]), events = number(f[8]),
               bytes = number(f[9]);
    const auto result = resultofname(f[5]);
    // Negative counts are refused because the casts to uint64_t below would turn -1 into a huge
    // number. Times and the exit code may be negative.
    if (!start || !end || !code || !events || !bytes || !result || *events < 0 || *bytes < 0) return std::nullopt;
    if (f[11] != "0" && f[11] != "1") return std::nullopt;
    a.start = *start;
    a.end = *end;
    a.serial = decodeconnectionfield(f[2]);
    a.name = decodeconnectionfield(f[3]);
    a.address = decodeconnectionfield(f[4]);
    a.result = *result;
    a.exitcode = static_cast<int>(*code);
    a.reason = decodeconnectionfield(f[7]);
    a.newevents = static_cast<uint64_t>(*events);
    a.bytes = static_cast<uint64_t>(*bytes);
    // An empty field leaves clockdiff unset, which keeps an unknown difference apart from a
    // measured 0.
    if (!f[10].empty()) {
        const auto diff = number(f[10]);
        if (!diff) return std::nullopt;
        a.clockdiff = *diff;
    }
    a.clockset = f[11] == "1";
    return a;
}

std::string attemptstore::folder() const { return dir_ + "/" + attemptsfolder; }

saveresult attemptstore::append(const attempt& a) const {
    const std::string dir = folder();
    if (!platform::isdirectory(dir)) {
        const saveresult made = platform::makedir(dir, filemode::owneronly);
        // Another process may have made the folder between the check and makedir, so a failure
        // counts only if the folder is still absent.
        if (!made && !platform::isdirectory(dir)) return made;
    }
    return platform::appendtofile(dir + "/" + dayname(a.start), formatattempt(a), filemode::owneronly);
}

std::vector<attempt> attemptstore::read(int64_t since) const {
    std::vector<attempt> out;
    const auto entries = platform::listdir(folder());
    if (!entries) return out;
    std::vector<std::pair<int64_t, std::string>> days;
    for (const auto& e : *entries) {
        const auto day = e.isdir ? std::nullopt : dayofname(e.name);
        // A day's file holds attempts that started on it: one that began before `since`'s day
        // has none of them (a day is at most 25 hours).
        if (day && *day + dayms + 3600000 > since) days.emplace_back(*day, e.name);
    }
    std::sort(days.begin(), days.end());
    std::string text;
    for (const auto& [day, name] : days) {
        // An unreadable day is passed over, and the other days are still returned.
        if (!platform::readfile(folder() + "/" + name, text)) continue;
        for (std::string_view line : textlines(text)) {
            auto a = parseattempt(line);
            if (a && a->start >= since) out.push_back(std::move(*a));
        }
    }
    // Lines stand in the order they were appended, which need not be the order of their starts.
    // Equal starts keep their file order.
    std::stable_sort(out.begin(), out.end(), [](const attempt& x, const attempt& y) { return x.start < y.start; });
    return out;
}

size_t attemptstore::rotate(int64_t nowms) const {
    const auto entries = platform::listdir(folder());
    if (!entries) return 0;
    size_t removed = 0;
    const int64_t keepfrom = nowms - int64_t(keepdays) * dayms;
    for (const auto& e : *entries) {
        // With 100 days kept, a file goes once its midnight lies 101 days and 1 hour back. A file
        // that can't be removed isn't counted and is tried again at the next call.
        const auto day = e.isdir ? std::nullopt : dayofname(e.name);
        // A file goes once its whole day lies before the kept span.
        if (day && *day + dayms + 3600000 <= keepfrom && platform::removefile(folder() + "/" + e.name)) ++removed;
    }
    return removed;
}

}  // namespace velt::collector
