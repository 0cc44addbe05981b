/*
 * Joins connection records, collector states and device-folder contents into rows, and renders the
 * rows as a text table or as JSON. fleetrows drives the path: it fetches the states by URL, then
 * for each record with a serial passes the seen mark to the fact cache, which calls
 * readdevicefacts on a miss. The cache, the marks and the state source are process-wide and each
 * is guarded by a mutex. seenmarks::load has to run before set can write to disk, because it
 * supplies the path.
 */
#include "collector/fleetrows.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "collector/collector.h"
#include "devicedata/connections.h"
#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "devicedata/eventdate.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace velt {

namespace {

const logmodule log_{"flt "};

constexpr char seenfile[] = "fleetseen";
constexpr size_t maxseenfilebytes = 4 * 1024 * 1024;

// Reads an unsigned 16-bit value as two's complement: 65036 becomes -500, which is -5.00 in
// hundredths.
int32_t signed16(int32_t v) { return v > 32767 ? v - 65536 : v; }

// An error event with P1 = 0 reports no error and is not counted; a fault event counts whatever
// its P1 holds.
bool iserror(const logentry& e) { return (e.code == eventcodeerror && e.p1 != 0) || e.code == eventcodefault; }

// The day files of a folder, newest first.
std::vector<std::pair<std::string, uint32_t>> dayfiles(const std::string& folder) {
    std::vector<std::pair<std::string, uint32_t>> out;  // name, minute stamp of its midnight
    auto entries = platform::listdir(folder);
    if (!entries) return out;
    for (const platform::direntry& e : *entries) {
        int day = 0, month = 0, year = 0;
        if (e.isdir || e.name.size() != 12 || e.name.compare(0, 4, "log_") != 0 ||
            !parsedayfilename(e.name, day, month, year))
            continue;
        out.emplace_back(e.name, minutestamp(year, month, day, 0, 0));
    }
    // Sorted by stamp, not by name, so the order does not depend on how a name spells its date.
    // readdevicefacts relies on newest first to stop early.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

// The last value of a series in one day's events: events of the code count from the first
// whose deciding value is not 0 on (a sensor that is not fitted reports zeros).
std::optional<int32_t> lastofday(const std::vector<logentry>& events, int code, bool battery) {
    // Stays empty when all deciding values are 0, so the caller goes on to an older day. After the
    // first non-zero value zeros count as measurements: P1 values 0, 0, 2150, 0 give 0, not 2150.
    std::optional<int32_t> last;
    bool started = false;
    for (const logentry& e : events) {
        if (e.code != code) continue;
        const int32_t deciding = battery ? e.p2 : e.p1;
        if (!started && deciding == 0) continue;
        started = true;
        last = battery ? e.p2 : signed16(e.p1);
    }
    return last;
}

void readbottles(const std::string& folder, devicefacts& f) {
    std::string regs;
    // When the register file cannot be loaded both bottle counts stay 0, which the table shows as
    // "-".
    if (!loadfile_tomem(folder + "/regs", regs, 40000)) return;
    // Register r lies at byte 2r, low byte first: bytes 34 12 (hex) give 0x1234. A register beyond
    // the end of a short file reads as 0, so its bottle counts as not requested.
    auto reg = [&](int r) -> uint16_t {
        const size_t at = size_t(r) * 2;
        if (at + 1 >= regs.size()) return 0;
        return uint16_t(uint8_t(regs[at]) | uint8_t(regs[at + 1]) << 8);
    };
    for (int i = 0; i < currentsetbottles; ++i) {
        // A bottle without requested samples is left out of both counts, so bottlesfilled cannot
        // exceed bottlesinset.
        if (reg(regbottlecounts + 4 * i) == 0) continue;
        ++f.bottlesinset;
        if (reg(regbottlecounts + 4 * i + 1) != 0) ++f.bottlesfilled;
    }
}

std::string firstline(std::string s) {
    s = s.substr(0, s.find_first_of("\r\n"));
    return s;
}

}  // namespace

// Walks the day files from newest to oldest with two separate goals: the latest measured values,
// looked for in the first factdaysback files, and the errors, looked for back to the seen mark. A
// file is read while either goal still needs it.
devicefacts readdevicefacts(const std::string& folder, uint32_t seenmark) {
    devicefacts f;
    if (!platform::isdirectory(folder)) return f;
    f.hasfolder = true;
    if (auto name = readdevicenamefile(folder)) f.name = firstline(*name);
    f.lastupdated = firstline(loadtextfile(folder + "/lastupdated").value_or(""));
    readbottles(folder, f);
    const auto days = dayfiles(folder);
    std::string buffer;
    for (size_t i = 0; i < days.size(); ++i) {
        // The limit counts files that exist, not calendar days, so gaps in the log do not use it
        // up.
        const bool needvalues = (!f.batteryhundredths || !f.insidehundredths) && i < factdaysback;
        // A day that ends before the mark holds no error to count.
        const bool neederrors = seenmark == 0 || days[i].second + uint32_t(minutesperday) > seenmark;
        // Stopping is enough here: as i grows the stamps fall and found values stay found, so
        // neither condition can become true again. With the mark at noon, that day is read, as it
        // ends after the mark; the day before ends at midnight and is not needed for errors.
        if (!needvalues && !neederrors) break;
        // A day file that cannot be loaded is passed over; older days can still supply the values
        // and errors.
        if (!loadfile_tomem(folder + "/" + days[i].first, buffer)) continue;
        const std::vector<logentry> events =
            decodedayfile(std::span(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size()));
        if (i < factdaysback) {
            // The check keeps the newest value, since later turns of the loop see older days.
            // Voltage and temperature may therefore come from different days.
            if (!f.batteryhundredths) f.batteryhundredths = lastofday(events, eventcodept1000, true);
            if (!f.insidehundredths) f.insidehundredths = lastofday(events, eventcodetemperature, false);
        }
        for (const logentry& e : events) {
            if (!iserror(e)) continue;
            const uint32_t at = days[i].second + uint32_t(e.hour * 60 + e.minute);
            // Takes in errors at or before the mark too, as far as their day was read, so
            // lasterror can be set while errors is 0.
            f.lasterror = std::max(f.lasterror, at);
            // Strictly newer: once the mark equals lasterror, the errors shown so far no longer
            // count. Stamps have minute resolution, so another error in that same minute does not
            // count either.
            if (at > seenmark) ++f.errors;
        }
    }
    return f;
}

devicefacts factcache::get(const std::string& folder, uint32_t seenmark) {
    // Both files are examined before the folder is read. If a collection writes them during the
    // read, the entry keeps the older times and sizes, and the next get reads again.
    const auto lu = platform::statfile(folder + "/lastupdated");
    const auto rg = platform::statfile(folder + "/regs");
    {
        std::lock_guard g(lock_);
        auto it = entries_.find(folder);
        // The mark is part of the check because the error count depends on it. A missing file
        // compares as time -1 and size 0, so its appearing or vanishing also causes a new read.
        if (it != entries_.end() && it->second.seenmark == seenmark &&
            it->second.lastupdatedns == (lu ? lu->writtenns : -1) && it->second.regsns == (rg ? rg->writtenns : -1) &&
            it->second.lastupdatedsize == (lu ? lu->size : 0) && it->second.regssize == (rg ? rg->size : 0))
            return it->second.facts;
    }
    entry e;
    e.lastupdatedns = lu ? lu->writtenns : -1;
    e.regsns = rg ? rg->writtenns : -1;
    e.lastupdatedsize = lu ? lu->size : 0;
    e.regssize = rg ? rg->size : 0;
    e.seenmark = seenmark;
    // Runs without the lock, so a slow folder does not hold up lookups of others. Two threads that
    // miss on one folder both read it, and the later store stays.
    e.facts = readdevicefacts(folder, seenmark);
    std::lock_guard g(lock_);
    entries_[folder] = e;
    return e.facts;
}

void factcache::clear() {
    std::lock_guard g(lock_);
    entries_.clear();
}

void seenmarks::load(const std::string& appdatadir) {
    std::lock_guard g(lock_);
    // Set before the file is read, so that set can create the file when there is none yet.
    path_ = appdatadir + "/" + seenfile;
    marks_.clear();
    std::string text;
    if (!loadfile_tomem(path_, text, maxseenfilebytes)) return;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // Splits at the last space: "A12 29000000" gives serial "A12" and stamp 29000000. A line
        // without a space, or with nothing before it, is skipped.
        const size_t space = line.rfind(' ');
        if (space == std::string_view::npos || space == 0) continue;
        const std::string stamp(line.substr(space + 1));
        char* stop = nullptr;
        const unsigned long v = std::strtoul(stamp.c_str(), &stop, 10);
        // The number has to reach the end of the line; "29000000x" drops the line and leaves the
        // others in force.
        if (stamp.empty() || *stop) continue;
        // Uses the same folder form of the serial as get and set, or they would not find the mark.
        // Of two lines for one serial the later wins.
        marks_[serialforfolder(std::string(line.substr(0, space)))] = uint32_t(v);
    }
}

uint32_t seenmarks::get(const std::string& serial) {
    std::lock_guard g(lock_);
    auto it = marks_.find(serialforfolder(serial));
    // 0 for an unknown serial makes readdevicefacts count every error in the folder.
    return it == marks_.end() ? 0 : it->second;
}

bool seenmarks::set(const std::string& serial, uint32_t stamp) {
    std::lock_guard g(lock_);
    // Kept as the folders name the serial: letters and digits, so no line end or space.
    marks_[serialforfolder(serial)] = stamp;
    // Before load there is no path: the mark works in memory, but the caller learns that it was
    // not saved.
    if (path_.empty()) return false;
    std::vector<std::pair<std::string, uint32_t>> sorted(marks_.begin(), marks_.end());
    // The map has no fixed order; sorting gives the same marks the same file text. The lock is
    // held through the save, so an older set of marks cannot overwrite a newer one.
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const auto& [s, v] : sorted) appendf(text, "%s %u\n", s.c_str(), v);
    const bool ok = bool(saveprivatefile(path_, text));
    if (!ok) log_("error saving %s", path_.c_str());
    return ok;
}

bool rowfailing(const fleetrow& r) { return r.collect.consecutivefailures > 0; }

bool rowbatterylow(const fleetrow& r, int32_t thresholdhundredths) {
    // A sampler without a known voltage is not low, nor is one exactly at the threshold.
    return r.facts.batteryhundredths && *r.facts.batteryhundredths < thresholdhundredths;
}

int32_t batterylowsetting() {
    const std::string v = settings::gettext("batterylow", 20).value_or("");
    if (v.empty()) return defaultbatterylow;
    char* end = nullptr;
    const double volts = std::strtod(v.c_str(), &end);
    // Text that does not start with a number, or lies outside 0 to 100 volts, falls back to the
    // default. Otherwise 0.5 is added to round: "11.5" gives 1150.5, cut to 1150.
    if (end == v.c_str() || volts <= 0 || volts > 100) return defaultbatterylow;
    return int32_t(volts * 100 + 0.5);
}

namespace {

std::mutex sourcelock;
collectstatesource& source() {
    static collectstatesource s;
    return s;
}

}  // namespace

// An empty function brings back the states of the program's own collector.
void setcollectstatesource(collectstatesource s) {
    std::lock_guard g(sourcelock);
    source() = std::move(s);
}

factcache& fleetfacts() {
    static factcache c;
    return c;
}

seenmarks& fleetseen() {
    static seenmarks m;
    return m;
}

collectstate collectstateof(const collector::connectionstate& s, uint32_t clockdeviationseconds) {
    collectstate c;
    c.known = true;
    c.serial = s.serial;
    c.name = s.name;
    c.scheduled = s.plan.on;
    c.paused = s.paused;
    c.running = s.running;
    c.schedule = collector::durationtext(s.plan.intervalseconds);
    c.intervalseconds = s.plan.intervalseconds;
    c.base = int64_t(s.plan.base);
    c.consecutivefailures = int(s.consecutivefailures);
    // The planned time is in seconds and is scaled to the milliseconds the row uses.
    if (s.next) c.nextattempt = int64_t(*s.next) * 1000;
    if (s.last) {
        c.lastattempt = s.last->start;
        c.lastresult = std::string(collector::resultname(s.last->result));
        c.lastreason = s.last->reason;
        c.lastduration = s.last->durationms();
    }
    // Taken from the last success, which may be older than the last attempt: a failing row still
    // shows its earlier event count and clock difference. Without a success newevents stays -1.
    if (s.lastsuccess) {
        c.lastsuccess = s.lastsuccess->end;
        // Capped before the cast, since the 64-bit count might not fit an int.
        c.newevents = int(std::min<uint64_t>(s.lastsuccess->newevents, INT32_MAX));
        c.clockdifference = s.lastsuccess->clockdiff;
        // A clock the collection set is right again.
        c.clockoff = c.clockdifference && !s.lastsuccess->clockset &&
                     uint64_t(*c.clockdifference < 0 ? -*c.clockdifference : *c.clockdifference) > clockdeviationseconds;
    }
    return c;
}

std::vector<std::pair<std::string, collectstate>> programcollectstates() {
    std::vector<std::pair<std::string, collectstate>> out;
    collector::collector* c = collector::programcollector();
    // Without a running collector the rows are still built; their collector half keeps its
    // defaults, with known false.
    if (!c) return out;
    const uint32_t deviation = c->settings().clockdeviationseconds;
    for (const collector::connectionstate& s : c->states()) out.emplace_back(s.address, collectstateof(s, deviation));
    return out;
}

std::vector<fleetrow> fleetrows(const std::string& appdatadir) {
    std::vector<std::pair<std::string, collectstate>> states;
    {
        collectstatesource s;
        {
            // Copies the function under the lock and calls it after the lock is gone, so a slow
            // source does not block setcollectstatesource, and a source may call that itself
            // without a deadlock.
            std::lock_guard g(sourcelock);
            s = source();
        }
        states = s ? s() : programcollectstates();
    }
    std::unordered_map<std::string, collectstate> byurl(states.begin(), states.end());
    std::vector<fleetrow> rows;
    for (const connectionrecord& c : connections().records()) {
        fleetrow r;
        r.serial = c.serial;
        r.address = c.url;
        r.name = c.devicename;
        if (auto it = byurl.find(c.url); it != byurl.end()) r.collect = it->second;
        // Has to come before the folder lookup: a record that has no serial yet can still find its
        // facts through the serial the collector learned.
        if (r.serial.empty()) r.serial = r.collect.serial;
        if (r.name.empty()) r.name = r.collect.name;
        if (!r.serial.empty()) {
            r.facts = fleetfacts().get(devicefolderpath(appdatadir, r.serial), fleetseen().get(r.serial));
            // The folder's name goes before the record's, and the record's before the collector's.
            if (!r.facts.name.empty()) r.name = r.facts.name;
        }
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end(), [](const fleetrow& a, const fleetrow& b) {
        return a.name != b.name ? a.name < b.name : a.address < b.address;
    });
    return rows;
}

std::string hundredthstext(int32_t v) {
    // The sign is written apart because integer division loses it for small values: -5 gives
    // "-0.05", where -5 / 100 alone is 0. The 64-bit copy lets the lowest int32_t be negated.
    std::string out = v < 0 ? "-" : "";
    const int64_t a = v < 0 ? -int64_t(v) : v;
    appendf(out, "%lld.%02lld", static_cast<long long>(a / 100), static_cast<long long>(a % 100));
    return out;
}

std::string shorttime(int64_t unixms, int64_t nowms) {
    if (unixms <= 0) return "-";
    const std::tm t = platform::localtimeof(std::time_t(unixms / 1000));
    const std::tm n = platform::localtimeof(std::time_t(nowms / 1000));
    std::string out;
    // The year is compared as well, or the same day of another year would pass for today.
    if (t.tm_year != n.tm_year || t.tm_yday != n.tm_yday) appendf(out, "%02d.%02d. ", t.tm_mday, t.tm_mon + 1);
    appendf(out, "%02d:%02d", t.tm_hour, t.tm_min);
    return out;
}

namespace {

std::string jsonstring(std::string_view s) {
    std::string out = "\"";
    // Read as unsigned, so bytes from 0x80 up are not taken for control characters and UTF-8 text
    // passes unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) appendf(out, "\\u%04x", c);
            else out += char(c);
        }
    }
    return out + "\"";
}

std::string jsontime(int64_t ms) { return ms > 0 ? std::to_string(ms) : "null"; }

// Written as a bare JSON number, not a string: 1234 becomes 12.34.
std::string jsonhundredths(const std::optional<int32_t>& v) { return v ? hundredthstext(*v) : "null"; }

}  // namespace

std::string fleettabletext(const std::vector<fleetrow>& rows, int64_t nowms) {
    struct column {
        const char* head;
        std::vector<std::string> cells;
        size_t width = 0;
    };
    // Order and number of the heads must match the cells built below, since both are paired by
    // index alone.
    std::vector<column> cols = {{"NAME", {}}, {"SERIAL", {}},   {"ADDRESS", {}}, {"SCHEDULE", {}},
                                {"LAST", {}}, {"RESULT", {}},   {"SUCCESS", {}}, {"NEXT", {}},
                                {"FAILS", {}}, {"NEW", {}},     {"BATT V", {}},  {"TEMP C", {}},
                                {"BOTTLES", {}}, {"ERRORS", {}}, {"REASON", {}}};
    for (const fleetrow& r : rows) {
        const collectstate& c = r.collect;
        // Paused goes before on and off, so a paused connection shows as "paused" even when its
        // schedule is on.
        std::string schedule = c.paused ? "paused" : (c.scheduled ? c.schedule : "off");
        std::vector<std::string> cells = {
            r.name.empty() ? "-" : r.name,
            r.serial.empty() ? "-" : r.serial,
            r.address,
            schedule.empty() ? "-" : schedule,
            shorttime(c.lastattempt, nowms),
            c.lastresult.empty() ? "-" : (c.running ? "running" : c.lastresult),
            shorttime(c.lastsuccess, nowms),
            shorttime(c.nextattempt, nowms),
            std::to_string(c.consecutivefailures),
            c.newevents < 0 ? "-" : std::to_string(c.newevents),
            r.facts.batteryhundredths ? hundredthstext(*r.facts.batteryhundredths) : "-",
            r.facts.insidehundredths ? hundredthstext(*r.facts.insidehundredths) : "-",
            r.facts.bottlesinset ? std::to_string(r.facts.bottlesfilled) + "/" + std::to_string(r.facts.bottlesinset)
                                 : "-",
            std::to_string(r.facts.errors),
            c.lastreason.empty() ? "-" : c.lastreason,
        };
        for (size_t i = 0; i < cols.size(); ++i) {
            // One line per row whatever a device name or a reason holds.
            for (char& ch : cells[i])
                if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
            cols[i].cells.push_back(std::move(cells[i]));
        }
    }
    for (column& c : cols) {
        c.width = std::string_view(c.head).size();
        for (const std::string& s : c.cells) c.width = std::max(c.width, s.size());
    }
    std::string out;
    auto line = [&](auto cell) {
        std::string l;
        for (size_t i = 0; i < cols.size(); ++i) {
            std::string s = cell(cols[i]);
            l += s;
            // The width is the maximum over head and cells, so the subtraction cannot go below 0.
            // In a column 9 wide, "NAME" gets 9 - 4 + 2 = 7 spaces. The last column gets none,
            // which avoids trailing spaces.
            if (i + 1 < cols.size()) l += std::string(cols[i].width - s.size() + 2, ' ');
        }
        out += l + "\n";
    };
    line([](const column& c) { return std::string(c.head); });
    for (size_t r = 0; r < rows.size(); ++r) line([r](const column& c) { return c.cells[r]; });
    return out;
}

std::string fleetrowsjson(const std::vector<fleetrow>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const fleetrow& r = rows[i];
        const collectstate& c = r.collect;
        if (i) out += ",";
        // Free text goes through jsonstring; the remaining values are numbers, true, false or null
        // and stand without quotes.
        out += "\n  {\"name\": " + jsonstring(r.name) + ", \"serial\": " + jsonstring(r.serial) +
               ", \"address\": " + jsonstring(r.address) + ", \"scheduled\": " + (c.scheduled ? "true" : "false") +
               ", \"paused\": " + (c.paused ? "true" : "false") + ", \"running\": " + (c.running ? "true" : "false") +
               ", \"schedule\": " + jsonstring(c.schedule) + ", \"lastattempt\": " + jsontime(c.lastattempt) +
               ", \"lastresult\": " + (c.lastresult.empty() ? "null" : jsonstring(c.lastresult)) +
               ", \"lastreason\": " + (c.lastreason.empty() ? "null" : jsonstring(c.lastreason)) +
               ", \"lastdurationms\": " + std::to_string(c.lastduration) +
               ", \"lastsuccess\": " + jsontime(c.lastsuccess) + ", \"nextattempt\": " + jsontime(c.nextattempt) +
               ", \"consecutivefailures\": " + std::to_string(c.consecutivefailures) +
               ", \"newevents\": " + (c.newevents < 0 ? "null" : std::to_string(c.newevents)) +
               ", \"clockdifference\": " + (c.clockdifference ? std::to_string(*c.clockdifference) : "null") +
               ", \"clockoff\": " + (c.clockoff ? "true" : "false") +
               ", \"batteryvolts\": " + jsonhundredths(r.facts.batteryhundredths) +
               ", \"insidetemperature\": " + jsonhundredths(r.facts.insidehundredths) +
               ", \"bottlesfilled\": " + std::to_string(r.facts.bottlesfilled) +
               ", \"bottlesinset\": " + std::to_string(r.facts.bottlesinset) +
               ", \"deviceerrors\": " + std::to_string(r.facts.errors) + "}";
    }
    return out + (rows.empty() ? "]\n" : "\n]\n");
}

}  // namespace velt
