/*
 * Keeps the one open device in memory: its register image, events filed by day, bottle sets and
 * program starts. A date becomes a number that a hash map turns into a position in the day vector,
 * so code that reorders the vector must rebuild the map. Added events mark their day as changed,
 * and that mark later selects the days whose events get sorted. Register words are converted to
 * and from bytes with the low byte first.
 */
#include "devicedata/devicerecord.h"

#include <algorithm>
#include <cstdio>

#include "devicedata/eventdate.h"
#include "foundation/text.h"

namespace velt {

// The register vector is refilled to full size rather than emptied, because the accessors index it
// unchecked. The day index is cleared with the days, as a leftover position would lie beyond the
// empty vector.
void devicerecord::reset() {
    serial.clear();
    folder.clear();
    name.clear();
    regs.assign(deviceregisters, 0);
    newftpentries = 0;
    loadedlogentries = 0;
    loadedbottleentries = 0;
    loadedprogstarts = 0;
    days.clear();
    bottles.clear();
    progstarts.clear();
    ip = {};
    mail = {};
    dayindex_.clear();
}

// The key reads as a decimal date: 5 March 2024 becomes 20240305. The pointer leads into the
// vector and holds only until days grows or is sorted.
dayrecord* devicerecord::findday(int day, int month, int year) {
    const auto it = dayindex_.find(year * 10000 + month * 100 + day);
    return it == dayindex_.end() ? nullptr : &days[it->second];
}

const dayrecord* devicerecord::findday(int day, int month, int year) const {
    const auto it = dayindex_.find(year * 10000 + month * 100 + day);
    return it == dayindex_.end() ? nullptr : &days[it->second];
}

dayrecord& devicerecord::findorcreateday(int day, int month, int year) {
    if (dayrecord* d = findday(day, month, year)) return *d;
    dayrecord& d = days.emplace_back();
    d.day = day;
    d.month = month;
    d.year = year;
    // Must follow the date assignments, since key() is computed from them.
    dayindex_[d.key()] = days.size() - 1;
    return d;
}

// The search sees only entries in memory, so a day whose file is not loaded yet would accept an
// event the file already holds. A duplicate leaves the mark and the counter untouched.
bool devicerecord::addevent(dayrecord& day, const logentry& e) {
    if (std::find(day.entries.begin(), day.entries.end(), e) != day.entries.end()) return false;
    day.entries.push_back(e);
    day.changed = true;
    ++newftpentries;
    return true;
}

void devicerecord::reindexdays() {
    dayindex_.clear();
    for (size_t i = 0; i < days.size(); ++i) dayindex_[days[i].key()] = i;
}

void devicerecord::sortdays() {
    std::stable_sort(days.begin(), days.end(),
                     [](const dayrecord& a, const dayrecord& b) { return a.key() < b.key(); });
    reindexdays();
}

namespace {

int64_t eventorder(const logentry& e) {
    // 01:00:05 with P0 7 gives 360507. While P0 stays below 100 it orders events within one second
    // and does not reach into the next.
    return (static_cast<int64_t>(e.hour) * 3600 + e.minute * 60 + e.second) * 100 + e.p0;
}

uint32_t bottlestamp(const bottleentry& b) {
    return minutestamp(b.year, b.month, b.day, b.hour, b.minute);
}

}  // namespace

void devicerecord::sortchangedevents() {
    for (dayrecord& d : days) {
        if (!d.changed) continue;
        std::stable_sort(d.entries.begin(), d.entries.end(), [](const logentry& a, const logentry& b) {
            return eventorder(a) < eventorder(b);
        });
    }
}

void devicerecord::mergebottle(const bottleentry& b) {
    auto it = std::find_if(bottles.begin(), bottles.end(), [&](const bottleentry& o) { return o.sametime(b); });
    if (it == bottles.end()) {
        bottles.push_back(b);
        return;
    }
    // A different count drops the old records; then every record comes from the block.
    if (it->count != b.count) it->bottles = {};
    it->count = b.count;
    for (int i = 0; i < b.count; ++i) it->bottles[i] = b.bottles[i];
}

void devicerecord::sortbottlesnewestfirst() {
    std::stable_sort(bottles.begin(), bottles.end(), [](const bottleentry& a, const bottleentry& b) {
        const uint32_t sa = bottlestamp(a), sb = bottlestamp(b);
        // The stamp ends at the minute, so the seconds decide between equal stamps.
        if (sa != sb) return sa > sb;
        return a.second > b.second;
    });
}

void devicerecord::mergeprogstart(const progstartentry& p) {
    auto it = std::find_if(progstarts.begin(), progstarts.end(), [&](const progstartentry& o) { return o.samekey(p); });
    if (it == progstarts.end())
        progstarts.push_back(p);
    else
        it->registers = p.registers;
}

std::vector<uint8_t> devicerecord::registerbytes() const {
    std::vector<uint8_t> out(registerimagebytes);
    for (size_t r = 0; r < registerimagebytes / 2; ++r) {
        out[2 * r] = static_cast<uint8_t>(regs[r] & 0xFF);
        out[2 * r + 1] = static_cast<uint8_t>(regs[r] >> 8);
    }
    return out;
}

void devicerecord::setregisterbytes(const uint8_t* data, size_t size) {
    // Zeroed first because the bytes are ORed in; an odd size leaves the high byte of its last
    // word zero.
    regs.assign(deviceregisters, 0);
    const size_t n = std::min(size, registerimagebytes);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t b = data[i];
        regs[i / 2] |= (i % 2) ? static_cast<uint16_t>(b << 8) : b;
    }
}

std::string devicerecord::registername() const {
    std::string out;  // the device's bytes
    for (int i = 0; i < devicenamebytes; ++i) {
        const uint16_t w = regs[regdevicename + i / 2];
        const char c = static_cast<char>((i % 2) ? (w >> 8) : (w & 0xFF));
        if (c == 0) break;
        out.push_back(c);
    }
    return devicetoutf8(out);
}

void devicerecord::setregistername(const std::string& name) {
    const std::string text = utf8todevice(name);
    // Clears the whole field, so no tail of a longer old name survives and the OR below starts
    // from zero.
    for (int r = 0; r < devicenamebytes / 2; ++r) regs[regdevicename + r] = 0;
    const size_t n = std::min(text.size(), static_cast<size_t>(devicenamebytes));
    for (size_t i = 0; i < n; ++i) {
        const uint16_t b = static_cast<uint8_t>(text[i]);
        regs[regdevicename + i / 2] |= (i % 2) ? static_cast<uint16_t>(b << 8) : b;
    }
}

std::string devicerecord::daylist() const {
    std::string out;
    char line[40];
    // Newest first holds only while days is ascending, so sortdays() has to run before.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        std::snprintf(line, sizeof line, "%02d-%02d-%04d\n", it->month, it->day, it->year);
        out += line;
    }
    return out;
}

std::string devicerecord::bottlelist(bool withcurrent) {
    // Sorts the member itself: bottles is left oldest first after the call.
    std::stable_sort(bottles.begin(), bottles.end(), [](const bottleentry& a, const bottleentry& b) {
        return bottlestamp(a) < bottlestamp(b);
    });
    std::string out;
    if (withcurrent) out = "|aktuell|\n";
    char line[60];
    for (auto it = bottles.rbegin(); it != bottles.rend(); ++it) {
        std::snprintf(line, sizeof line, "%02d-%02d-%04d %02d:%02d:%02d\n", it->month, it->day, it->year,
                      it->hour, it->minute, it->second);
        out += line;
    }
    return out;
}

}  // namespace velt
