/*
 * Works out when a connection is to be collected next, and keeps the schedules in a text file.
 * plannext weighs the next regular time against the retry wait of a failed round. Intervals of
 * whole days are counted in local dates, so a clock change does not move the time of day; other
 * intervals step in plain seconds from the base. Loading goes through parseentry and saving
 * through entryline, whose field orders must agree.
 */
#include "collector/schedule.h"

#include <cstdio>
#include <cstdlib>

#include "devicedata/connections.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "platform/system.h"

namespace velt::collector {

namespace {

const logmodule log_ {"coll"};

constexpr uint32_t dayseconds = 86400;
constexpr char defaultsaddress[] = "*";
constexpr char fileheader[] =
    "# VeltConnect schedules: address,on|off,base (local YYYY-MM-DD HH:MM),interval,retries,"
    "retry interval,secondary interval,paused\n"
    "# \"*\" is the schedule of connections without a line; durations are a number with s, m, h or d.\n";

// Rounds down for negative values too, which times before the base need: floordiv(-600, 900) is
// -1, where plain division gives 0.
int64_t floordiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Also true for an interval of 0, so callers handle 0 first.
bool wholedays(const schedule& s) { return s.intervalseconds % dayseconds == 0; }

// The calendar time of the base's local time of day on the local date that is `days` after the
// base's date.
std::time_t onday(const std::tm& base, int64_t days) {
    std::tm t = base;
    t.tm_mday += static_cast<int>(days);  // mktime normalises the date
    return platform::calendartimeoflocal(t);
}

// Differences of this number count calendar dates, so a day of 23 or 25 hours still counts as one.
int64_t localdayindex(std::time_t t) {
    const std::tm tm = platform::localtimeof(t);
    return daynumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Keeps empty fields, so positions stay fixed: "a,,b" gives three fields and a trailing comma
// gives an empty last one.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t comma = line.find(',', at);
        std::string f(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        trimwhitespace(f);
        out.push_back(std::move(f));
        if (comma == std::string_view::npos) return out;
        at = comma + 1;
    }
}

std::optional<uint32_t> parsecount(const std::string& text, uint32_t max) {
    // Digits only, without sign or space, and at most nine of them, so the value fits an unsigned
    // long of 32 bits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v > max) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<scheduleentry> parseentry(const std::vector<std::string>& f) {
    if (f.size() < 7) return std::nullopt;
    scheduleentry e;
    if (f[1] != "on" && f[1] != "off") return std::nullopt;
    e.plan.on = f[1] == "on";
    const auto base = parsebase(f[2]);
    const auto interval = parseduration(f[3]);
    const auto retries = parsecount(f[4], maxretries);
    const auto retry = parseduration(f[5]);
    // A plain "0" turns the secondary wait off; parseduration would refuse it for want of a unit.
    const auto secondary = f[6] == "0" ? std::optional<uint32_t>(0) : parseduration(f[6]);
    if (!base || !interval || !retries || !retry || !secondary) return std::nullopt;
    e.plan.base = *base;
    e.plan.intervalseconds = *interval;
    e.plan.retries = *retries;
    e.plan.retryseconds = *retry;
    e.plan.secondaryseconds = *secondary;
    // The eighth field may be missing or empty. An unknown word there rejects the line instead of
    // letting the schedule run unpaused.
    if (f.size() > 7 && !f[7].empty() && f[7] != "paused") return std::nullopt;
    e.paused = f.size() > 7 && f[7] == "paused";
    if (!schedulefault(e.plan).empty()) return std::nullopt;
    return e;
}

std::string entryline(const std::string& address, const scheduleentry& e) {
    const schedule& s = e.plan;
    return address + "," + (s.on ? "on" : "off") + "," + basetext(s.base) + "," + durationtext(s.intervalseconds) +
           "," + std::to_string(s.retries) + "," + durationtext(s.retryseconds) + "," +
           (s.secondaryseconds == 0 ? std::string("0") : durationtext(s.secondaryseconds)) + "," +
           (e.paused ? "paused" : "") + "\n";
}

}  // namespace

// Empty text means the plan can be used. A retry interval of 0 is accepted only when there are no
// retries.
std::string schedulefault(const schedule& s) {
    if (s.intervalseconds == 0) return "the interval is 0";
    if (s.intervalseconds > maxintervalseconds) return "the interval is longer than 31 days";
    if (s.retries > maxretries) return "more than " + std::to_string(maxretries) + " retries";
    if (s.retries > 0 && s.retryseconds == 0) return "the retry interval is 0";
    if (s.retryseconds > maxintervalseconds || s.secondaryseconds > maxintervalseconds)
        return "a retry interval is longer than 31 days";
    return {};
}

std::time_t lastregular(const schedule& s, std::time_t t) {
    if (s.intervalseconds == 0) return t;
    if (!wholedays(s)) {
        const int64_t step = s.intervalseconds;
        // With base 06:00 and 15 minutes, 06:20 is 1200 s on: floor(1200 / 900) = 1, so 06:15.
        // 05:50 gives -1, so 05:45.
        return static_cast<std::time_t>(s.base + floordiv(int64_t(t) - s.base, step) * step);
    }
    // Whole days: count local dates from the base's date, at the base's local time of day.
    const int64_t every = s.intervalseconds / dayseconds;
    const std::tm base = platform::localtimeof(s.base);
    const int64_t basedays = localdayindex(s.base);
    // Every 2 days from the 1st at 06:00: the 5th at 05:00 is 4 dates on, so k = 2, but 06:00 on
    // the 5th is still ahead, and k drops to 1, the 3rd.
    int64_t k = floordiv(localdayindex(t) - basedays, every);
    // The time of day on t's date may still lie ahead of t: then one step back.
    for (int guard = 0; guard < 3 && onday(base, k * every) > t; ++guard) --k;
    return onday(base, k * every);
}

std::time_t nextregular(const schedule& s, std::time_t t) {
    if (s.intervalseconds == 0) return t;
    if (!wholedays(s)) return lastregular(s, t) + static_cast<std::time_t>(s.intervalseconds);
    const int64_t every = s.intervalseconds / dayseconds;
    const std::tm base = platform::localtimeof(s.base);
    const std::time_t last = lastregular(s, t);
    // Goes back to the step number of the last regular time and adds one, since adding the
    // interval in seconds would shift the time of day across a clock change.
    const int64_t k = floordiv(localdayindex(last) - localdayindex(s.base), every);
    std::time_t next = onday(base, (k + 1) * every);
    // A base time of day that a clock change skips may normalise onto the same instant.
    for (int64_t step = 2; next <= t && step < 4; ++step) next = onday(base, (k + step) * every);
    return next;
}

bool startsround(const schedule& s, const roundstate& r, std::time_t t) {
    // With base 06:00, every 15 minutes and a last attempt at 06:05, 06:10 belongs to the same
    // round and 06:15 starts a new one.
    return r.lastattempt == 0 || lastregular(s, t) > r.lastattempt;
}

std::optional<plannedattempt> plannext(const schedule& s, const roundstate& r, std::time_t now) {
    if (!s.on || !schedulefault(s).empty()) return std::nullopt;
    // A connection not yet tried is due at once, wherever the regular times lie.
    if (r.lastattempt == 0) return plannedattempt {now, true};
    // A clock that went back behind the last attempt: count from now, not from a time that
    // has not come yet.
    const std::time_t from = now < r.lastattempt ? now : r.lastattempt;
    // Counted from the last attempt, so a missed time is due immediately: hourly, last tried at
    // 06:00, now 09:30 gives 07:00. The attempt then made counts from 09:30, so missed times are
    // not made up one by one.
    const plannedattempt regular {nextregular(s, from), true};
    if (r.lastok || r.roundfailures == 0) return regular;
    // With 2 retries, the first two failures wait retryseconds and later ones secondaryseconds. A
    // wait of 0 leaves it to the regular time.
    const uint32_t wait = r.roundfailures <= s.retries ? s.retryseconds : s.secondaryseconds;
    if (wait == 0) return regular;
    const std::time_t retry = from + static_cast<std::time_t>(wait);
    // A retry that would fall on or after the regular time gives way to it, and a new round
    // starts.
    if (retry < regular.at) return plannedattempt {retry, false};
    return regular;
}

std::string durationtext(uint32_t seconds) {
    // Picks the largest unit that divides evenly, so nothing is lost: 86400 gives "1d", 5400
    // "90m", 90 "90s" and 0 "0s".
    if (seconds != 0 && seconds % dayseconds == 0) return std::to_string(seconds / dayseconds) + "d";
    if (seconds != 0 && seconds % 3600 == 0) return std::to_string(seconds / 3600) + "h";
    if (seconds != 0 && seconds % 60 == 0) return std::to_string(seconds / 60) + "m";
    return std::to_string(seconds) + "s";
}

std::optional<uint32_t> parseduration(const std::string& text) {
    if (text.size() < 2) return std::nullopt;
    const char unit = text.back();
    const uint32_t scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? dayseconds : 0;
    const auto n = parsecount(text.substr(0, text.size() - 1), maxintervalseconds);
    // Multiplied in 64 bits, because a large count of days would overflow 32 bits and could slip
    // under the limit.
    if (scale == 0 || !n || uint64_t(*n) * scale > maxintervalseconds) return std::nullopt;
    return *n * scale;
}

std::string basetext(std::time_t t) {
    const std::tm tm = platform::localtimeof(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

std::optional<std::time_t> parsebase(const std::string& text) {
    int y, mo, d, h, mi;
    char end;
    // The extra %c catches text after the minutes: it makes the count 6, and the base is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &end) != 5) return std::nullopt;
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 || mi < 0)
        return std::nullopt;
    return platform::calendartimeoflocal(y, mo, d, h, mi, 0);
}

scheduleentry schedulebook::of(const std::string& address) const {
    const auto it = byaddress.find(address);
    // An address with its own line uses that line alone, even when it is off; others get the
    // defaults, not paused.
    return it != byaddress.end() ? it->second : scheduleentry {defaults, false};
}

schedulebook parseschedules(const std::string& text) {
    schedulebook book;
    for (std::string_view view : textlines(text)) {
        std::string line(view);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = fields(line);
        const auto entry = parseentry(f);
        if (!entry) {
            log_("schedules: line not read: %s", line.c_str());
            // Kept so that formatschedules writes the line back, and a save does not delete what
            // could not be read.
            book.unreadable.push_back(line);
            continue;
        }
        // Only the plan is taken from the "*" line, not its paused mark. For an address given
        // twice the later line wins.
        if (f[0] == defaultsaddress)
            book.defaults = entry->plan;
        else
            book.byaddress[decodeconnectionfield(f[0])] = *entry;
    }
    return book;
}

std::string formatschedules(const schedulebook& book) {
    std::string out = fileheader;
    out += entryline(defaultsaddress, {book.defaults, false});
    for (const auto& [address, e] : book.byaddress) out += entryline(encodeconnectionfield(address), e);
    for (const std::string& l : book.unreadable) out += l + "\n";
    return out;
}

schedulebook loadschedules(const std::string& appdatadir) {
    const std::string file = appdatadir + "/" + schedulefilename;
    // No file gives a book with the built-in defaults and no addresses.
    if (!fileexists(file)) return {};
    const auto text = loadfile(file);
    return text ? parseschedules(*text) : schedulebook {};
}

saveresult saveschedules(const std::string& appdatadir, const schedulebook& book) {
    return saveprivatefile(appdatadir + "/" + schedulefilename, formatschedules(book));
}

}  // namespace velt::collector
