/*
 * Compares a device folder with its cursor and writes the differing records as table rows.
 * lookatfolder gathers the device row, day files, bottle sets and program starts, compares counts
 * or digests with what was sent, and builds in the same pass the cursor that will be true once all
 * of it is committed. The row writers then turn the chosen records into fields for whatever
 * rowwriter the caller passes. The digests, keys and cursor lines must stay stable between runs,
 * because a change in how they are made lets records already sent look new.
 */
#include "dataout/sinkfolder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "dataout/pgconnection.h"
#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "devicedata/eventdate.h"
#include "devicedata/eventtext.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/fs.h"

namespace velt {

namespace {

constexpr char cursorheader[] = "veltconnect dbcursor 1";

// FNV-1a: a digest that tells a changed record from the one sent, not a protection.
class digester {
public:
    // Eight bytes, lowest first, whatever the machine's byte order or the width of the field
    // passed in, so a digest kept in the cursor file stays comparable.
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) byte(uint8_t(uint64_t(v) >> (8 * i)));
    }
    // The length goes in first so that neighbouring texts cannot run together: "ab","c" and
    // "a","bc" give different byte sequences.
    void add(std::string_view s) {
        add(int64_t(s.size()));
        for (char c : s) byte(uint8_t(c));
    }
    uint64_t value() const { return h_; }

private:
    void byte(uint8_t b) {
        h_ ^= b;
        h_ *= 0x100000001b3ULL;
    }
    uint64_t h_ = 0xcbf29ce484222325ULL;
};

// 2024-03-05 06:07:08 becomes 20240305060708. The year is widened first because the result does
// not fit 32 bits.
int64_t stampkey(const blockstamp& s) {
    return ((((int64_t(s.year) * 100 + s.month) * 100 + s.day) * 100 + s.hour) * 100 + s.minute) * 100 + s.second;
}
int daykeyof(const blockstamp& s) { return (s.year * 100 + s.month) * 100 + s.day; }

// A time stamp literal. The device's checks let a 31 February through; the day number
// arithmetic carries such a day into the next month, as the reports count it.
std::string timestamp(int year, int month, int day, int hour, int minute, int second) {
    const calendardate d = datefromdaynumber(eventdaynumber(year, month, day));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, hour, minute, second);
    return buf;
}

// The fields added here decide when a bottle set counts as changed. A further column in
// writebottlerow needs its field here too, or a change in it alone would not be sent.
uint64_t bottledigest(const bottleentry& b) {
    digester d;
    d.add(stampkey(b));
    d.add(b.count);
    // The stored count may exceed the array, so the loop is bounded by maxbottles, while the
    // digest above takes the count as it stands.
    for (int i = 0; i < b.count && i < maxbottles; ++i) {
        const bottlerecord& r = b.bottles[size_t(i)];
        for (int64_t v : {int64_t(r.requested), int64_t(r.taken), int64_t(r.volume), int64_t(r.fillday),
                          int64_t(r.fillmonth), int64_t(r.fillhour), int64_t(r.fillminute), int64_t(r.fillyear),
                          int64_t(r.deviceword), int64_t(r.fillduration)})
            d.add(v);
    }
    return d.value();
}

uint64_t progstartdigest(const progstartentry& p) {
    digester d;
    d.add(stampkey(p));
    d.add(p.program);
    for (uint16_t r : p.registers) d.add(r);
    return d.value();
}

// The program number fills the last three digits, so two programs started in the same second keep
// separate keys: 20240305060708 with program 7 gives 20240305060708007.
int64_t progstartkey(const progstartentry& p) { return stampkey(p) * 1000 + p.program; }

std::string readfoldertextfile(const std::string& path) {
    std::string out;
    platform::readfile(path, out);
    return out;
}

std::string lastreadof(const std::string& folder) {
    const std::string t = readfoldertextfile(folder + "/lastupdated");
    int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // Exactly six fields must match. The extra %c catches anything after the seconds, even a line
    // break, and makes the count 7, so such a text is refused. The file has the month first:
    // 03-05-2024 is 5 March.
    if (std::sscanf(t.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6) return {};
    // Numbers outside these ranges would give a literal the database rejects, and with it the
    // whole transaction; an empty result becomes NULL in the device row.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1900 || y > 3000 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        return {};
    return timestamp(y, mo, d, h, mi, s);
}


void addnumber(std::string& out, int64_t v) {
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

// "/data/dev_123" gives "123". A path ending in a slash has an empty last part and so gives no
// serial.
std::string serialoffolder(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    return base.rfind("dev_", 0) == 0 ? base.substr(4) : std::string();
}

dbcursor readcursor(const std::string& folder) {
    dbcursor c;
    std::string text;
    if (!platform::readfile(folder + "/" + dbcursorfile, text)) return c;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        // A last line without a line break is still read.
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            if (line != cursorheader) return {};  // another format: nothing counts as sent
            continue;
        }
        char word[16] = {};
        char id[64] = {};
        long long key = 0;
        unsigned long long value = 0;
        // Keys are decimal, counts and digests hexadecimal, as writecursor prints them: "day
        // 20240305 1f" means 31 events. Lines with an unknown word are passed over.
        if (std::sscanf(line.c_str(), "database %63s", id) == 1) c.databaseid = id;
        else if (std::sscanf(line.c_str(), "device %llx", &value) == 1) c.device = value;
        else if (std::sscanf(line.c_str(), "%15s %lld %llx", word, &key, &value) == 3) {
            const std::string w = word;
            if (w == "day") c.days[int(key)] = uint32_t(value);
            else if (w == "bottles") c.bottlesets[key] = value;
            else if (w == "program") c.progstarts[key] = value;
        }
    }
    return c;
}

// Replaces the whole file, so the cursor passed in must also hold the entries that were not part
// of this send; lookatfolder's `after` does.
bool writecursor(const std::string& folder, const dbcursor& c) {
    std::string out = std::string(cursorheader) + "\n";
    appendf(out, "database %s\ndevice %llx\n", c.databaseid.c_str(), static_cast<unsigned long long>(c.device));
    for (const auto& [k, v] : c.days) appendf(out, "day %d %x\n", k, v);
    for (const auto& [k, v] : c.bottlesets)
        appendf(out, "bottles %lld %llx\n", static_cast<long long>(k), static_cast<unsigned long long>(v));
    for (const auto& [k, v] : c.progstarts)
        appendf(out, "program %lld %llx\n", static_cast<long long>(k), static_cast<unsigned long long>(v));
    return static_cast<bool>(savefile(folder + "/" + dbcursorfile, out));
}

// The time of the last read is part of the digest, so a new read alone is enough to have the
// device row sent again.
uint64_t devicerow::digest() const {
    digester d;
    for (const std::string* s : {&serial, &name, &address, &lastread, &gateway}) d.add(*s);
    return d.value();
}

void devicerow::write(rowwriter& w) const {
    w.text(serial);
    name.empty() ? w.null() : w.text(databasetext(name));
    address.empty() ? w.null() : w.text(databasetext(address));
    lastread.empty() ? w.null() : w.raw(lastread);
    gateway.empty() ? w.null() : w.text(databasetext(gateway));
}

std::vector<std::string> devicefolders(const std::string& datadir) {
    std::vector<std::string> out;
    // The 5 skips the slash and "dev_", leaving the serial for the name check.
    for (const std::string& d : findfile(datadir + "/dev_*", findkind::directories))
        if (isdevicefoldername(d.substr(d.find_last_of('/') + 5))) out.push_back(d);
    return out;
}

// Only looks: it needs no database and writes no file, so the same pass serves for counting the
// backlog and for sending. The caller saves `after` once the rows are committed.
folderlook lookatfolder(const std::string& folder, const dbcursor& sentcursor, const lookoptions& o) {
    folderlook look;
    look.folder = folder;
    const auto entries = platform::listdir(folder);
    const std::string serial = serialoffolder(folder);
    if (!entries || serial.empty()) return look;
    look.ok = true;
    static const dbcursor nothing;
    // With `everything` the comparison runs against an empty cursor, so each record found counts
    // as not sent.
    const dbcursor& sent = o.everything ? nothing : sentcursor;
    // Starts from the real cursor, not the empty one, so that entries left out by sinceday, or
    // whose file is gone, keep their values.
    look.after = sentcursor;

    devicerow& dev = look.device;
    dev.serial = serial;
    dev.name = readdevicenamefile(folder).value_or("");
    dev.address = o.address ? o.address(serial) : std::string();
    dev.lastread = lastreadof(folder);
    dev.gateway = o.gateway;
    look.after.device = dev.digest();
    look.senddevice = sent.device != look.after.device;

    std::vector<std::pair<int, uint32_t>> days;
    for (const platform::direntry& e : *entries) {
        int d = 0, m = 0, y = 0;
        if (e.isdir || e.name.size() != 12 || e.name.rfind("log_", 0) != 0 || !parsedayfilename(e.name, d, m, y))
            continue;
        const auto st = platform::statfile(folder + "/" + e.name);
        if (!st) continue;
        // The count comes from the file size alone, without opening the file; the division leaves
        // out a record not yet written in full.
        const uint32_t count = uint32_t(st->size / dayfilerecordsize);
        days.emplace_back((y * 100 + m) * 100 + d, count);
    }
    // A directory listing has no promised order; sorting puts the oldest day first.
    std::sort(days.begin(), days.end());
    for (const auto& [key, count] : days) {
        if (key < o.sinceday || count == 0) continue;
        const auto was = sent.days.find(key);
        const uint32_t before = was == sent.days.end() ? 0 : was->second;
        if (was != sent.days.end() && before == count) continue;
        look.days.push_back(key);
        look.dayevents += count;
        if (was == sent.days.end()) {
            look.freshdays.push_back(key);
            look.freshevents += count;
        }
        // With 100 events in the cursor and 130 in the file, 30 are new though all 130 are sent. A
        // file that shrank to 90 counts as 1, so that pending() does not report zero for a day
        // still to be sent.
        look.newevents += count > before ? count - before : 1;
        look.after.days[key] = count;
    }

    std::vector<bottleentry> bottles;
    decodebottlelog(readfoldertextfile(folder + "/bottlelog"), bottles);
    for (const bottleentry& b : bottles) {
        // Skipped before `after` is touched, so a set left out by date is not recorded as sent.
        if (daykeyof(b) < o.sinceday) continue;
        const uint64_t dg = bottledigest(b);
        const auto was = sent.bottlesets.find(stampkey(b));
        look.after.bottlesets[stampkey(b)] = dg;
        if (was != sent.bottlesets.end() && was->second == dg) continue;
        look.bottlesets.push_back(b);
        // Bounded like the count in writebottlesetrow, so the number of rows expected agrees with
        // the set's own row.
        look.bottlerows += std::min<uint64_t>(b.count, maxbottles);
    }
    std::vector<progstartentry> progs;
    decodeprogstartpar(readfoldertextfile(folder + "/progstartpar"), progs);
    for (const progstartentry& p : progs) {
        if (daykeyof(p) < o.sinceday) continue;
        const uint64_t dg = progstartdigest(p);
        const auto was = sent.progstarts.find(progstartkey(p));
        look.after.progstarts[progstartkey(p)] = dg;
        if (was != sent.progstarts.end() && was->second == dg) continue;
        look.progstarts.push_back(p);
    }
    return look;
}

std::string daystart(int daykey, int plusdays) {
    // 20241231 splits into 2024, 12 and 31; with plusdays 1 the day number carries it to
    // 2025-01-01 00:00:00.
    const calendardate d =
        datefromdaynumber(eventdaynumber(daykey / 10000, daykey / 100 % 100, daykey % 100) + plusdays);
    return timestamp(d.year, d.month, d.day, 0, 0, 0);
}

devicerecord folderregisters(const std::string& folder) {
    devicerecord dev;
    std::string regs;
    if (platform::readfile(folder + "/regs", regs))
        dev.setregisterbytes(reinterpret_cast<const uint8_t*>(regs.data()), regs.size());
    return dev;
}

std::vector<logentry> readdayfile(const std::string& folder, int daykey) {
    std::string bytes;
    const int y = daykey / 10000, m = daykey / 100 % 100, d = daykey % 100;
    // A day file that cannot be read gives no events, which the caller cannot tell from an empty
    // one.
    if (!platform::readfile(folder + "/" + dayfilename(d, m, y), bytes)) return {};
    return decodedayfile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

void writeeventrow(rowwriter& w, const std::string& serial, const devicerecord& regs, int daykey, const logentry& e,
                   const eventtexts& texts) {
    w.text(serial);
    w.raw(timestamp(daykey / 10000, daykey / 100 % 100, daykey % 100, e.hour, e.minute, e.second));
    for (int v : {e.p0, e.code, e.p1, e.p2, e.p3}) w.number(v);
    const std::vector<eventquantity> q = eventquantities(regs, e);
    // Two value and unit pairs are written whatever the event holds: missing ones as NULL, further
    // ones dropped, so the number of columns stays fixed.
    for (size_t k = 0; k < 2; ++k) {
        if (k < q.size()) {
            w.raw(q[k].text());
            q[k].unit.empty() ? w.null() : w.text(q[k].unit);
        } else {
            w.null();
            w.null();
        }
    }
    std::string de, en;
    const std::string marked = eventtext(regs, e, true);
    // Without a text, or without a `make` function, both language columns become NULL.
    if (!marked.empty() && texts.make) texts.make(marked, de, en);
    de.empty() ? w.null() : w.text(de);
    en.empty() ? w.null() : w.text(en);
}

void writebottlesetrow(rowwriter& w, const std::string& serial, const bottleentry& b) {
    w.text(serial);
    w.raw(timestamp(b.year, b.month, b.day, b.hour, b.minute, b.second));
    w.number(std::min<int>(b.count, maxbottles));
}

// `bottle` is the index from 0 and must lie within the array; the table counts from 1, so index 0
// is written as bottle 1.
void writebottlerow(rowwriter& w, const std::string& serial, const bottleentry& b, int bottle) {
    const bottlerecord& r = b.bottles[size_t(bottle)];
    w.text(serial);
    w.raw(timestamp(b.year, b.month, b.day, b.hour, b.minute, b.second));
    w.number(bottle + 1);
    w.number(r.requested);
    w.number(r.taken);
    w.number(r.volume);
    // A fill time out of range becomes NULL while the rest of the row is still written. The record
    // has no seconds, hence the 0.
    const bool fill = r.fillyear >= 1900 && r.fillyear <= 3000 && r.fillmonth >= 1 && r.fillmonth <= 12 &&
                      r.fillday >= 1 && r.fillday <= 31 && r.fillhour <= 23 && r.fillminute <= 59;
    fill ? w.raw(timestamp(r.fillyear, r.fillmonth, r.fillday, r.fillhour, r.fillminute, 0)) : w.null();
    w.number(r.fillduration);
    w.number(r.deviceword);
}

void writeprogstartrow(rowwriter& w, const std::string& serial, const progstartentry& p) {
    w.text(serial);
    w.raw(timestamp(p.year, p.month, p.day, p.hour, p.minute, p.second));
    w.number(p.program);
    // A PostgreSQL array literal: registers 5, 0 and 12 become {5,0,12}, and none at all {}.
    std::string regs = "{";
    for (size_t i = 0; i < p.registers.size(); ++i) {
        if (i) regs += ',';
        addnumber(regs, p.registers[i]);
    }
    regs += '}';
    w.raw(regs);
}

}  // namespace velt
