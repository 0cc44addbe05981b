/*
 * Converts event days, bottle sets and program starts between their in-memory records and the
 * bytes or text stored in a device folder. Day files are fixed-size binary records; the other two
 * tables are text blocks, each a header line followed by detail lines. The text decoders share one
 * pattern: they hold one line read ahead, skip to a header, find or insert the entry with the same
 * key, then take detail lines until the block is full or broken. Merging into the caller's table
 * this way means decoding the same file twice adds no duplicates.
 */
#include "devicedata/devicefiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

constexpr size_t maxfileline = 999;

// The lines of a file; long lines are cut.
class linereader {
public:
    explicit linereader(std::string_view text) : lines_(text) {}
    bool next(std::string_view& line) {
        if (!lines_.next(line)) return false;
        // The part beyond the limit is dropped, not returned as a further line.
        line = line.substr(0, maxfileline);
        return true;
    }

private:
    textlines lines_;
};

// Decimal fields separated by commas; missing or malformed fields read as 0.
std::vector<long long> numberfields(std::string_view line) {
    std::vector<long long> out;
    for (std::string_view f : splitfields(line)) {
        // from_chars leaves v untouched when it finds no number or one too large, hence the 0. It
        // stops at the first non-digit, so "12abc" reads as 12.
        long long v = 0;
        std::from_chars(f.data(), f.data() + f.size(), v);
        out.push_back(v);
    }
    return out;
}

long long field(const std::vector<long long>& f, size_t i) { return i < f.size() ? f[i] : 0; }

template <typename T>
T narrow(long long v) {
    // Keeps the low bits without a range check: 300 becomes 44 in a uint8_t.
    return static_cast<T>(v);
}

// Day, month, year, hour, minute, second from field `first` on.
blockstamp stampfields(const std::vector<long long>& f, size_t first) {
    // Callers pass 1 for bottle headers, which begin with a type field, and 0 for program start
    // headers. Dates and times are not checked for plausibility.
    blockstamp s;
    s.day = narrow<uint8_t>(field(f, first));
    s.month = narrow<uint8_t>(field(f, first + 1));
    s.year = narrow<uint16_t>(field(f, first + 2));
    s.hour = narrow<uint8_t>(field(f, first + 3));
    s.minute = narrow<uint8_t>(field(f, first + 4));
    s.second = narrow<uint8_t>(field(f, first + 5));
    return s;
}

void appendline(std::string& out, const char* fmt, auto... args) {
    char buf[200];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    // snprintf returns the length the full text needs, which may exceed the buffer, so the append
    // is limited to the 199 characters that fit. The longest format here, "1" and ten %d values,
    // needs at most 122.
    if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

}  // namespace

std::vector<uint8_t> encodedayfile(const std::vector<logentry>& entries) {
    std::vector<uint8_t> out;
    out.reserve(entries.size() * dayfilerecordsize);
    for (const logentry& e : entries) {
        // The byte order must match decodedayfile. Words go low byte first, so a p1 of 0x1234 is
        // stored as 0x34, 0x12; bits above the sixteenth are lost.
        const uint8_t rec[dayfilerecordsize] = {
            narrow<uint8_t>(e.code),          narrow<uint8_t>(e.hour),           narrow<uint8_t>(e.minute),
            narrow<uint8_t>(e.second),        narrow<uint8_t>(e.p0),             narrow<uint8_t>(e.p1 & 0xFF),
            narrow<uint8_t>((e.p1 >> 8) & 0xFF), narrow<uint8_t>(e.p2 & 0xFF),   narrow<uint8_t>((e.p2 >> 8) & 0xFF),
            narrow<uint8_t>(e.p3 & 0xFF),     narrow<uint8_t>((e.p3 >> 8) & 0xFF),
        };
        out.insert(out.end(), rec, rec + dayfilerecordsize);
    }
    return out;
}

std::vector<logentry> decodedayfile(std::span<const uint8_t> d) {
    std::vector<logentry> out;
    // Rounds down: 25 bytes give two records and the last 3 bytes are ignored.
    const size_t n = d.size() / dayfilerecordsize;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = d.data() + i * dayfilerecordsize;
        logentry e;
        e.code = r[0];
        e.hour = r[1];
        e.minute = r[2];
        e.second = r[3];
        e.p0 = r[4];
        e.p1 = r[5] | (r[6] << 8);
        e.p2 = r[7] | (r[8] << 8);
        e.p3 = r[9] | (r[10] << 8);
        out.push_back(e);
    }
    return out;
}

std::string dayfilename(int day, int month, int year) {
    char buf[40];
    // Zero padding gives a fixed width, so 5 March 2024 becomes "log_20240305" and names sort by
    // date. The folder loader accepts only names of 12 characters.
    std::snprintf(buf, sizeof buf, "log_%04d%02d%02d", year, month, day);
    return buf;
}

bool parsedayfilename(std::string_view name, int& day, int& month, int& year) {
    // The text before the last "_" is not checked here; callers test for "log_" themselves.
    const size_t us = name.rfind('_');
    if (us == std::string_view::npos) return false;
    const std::string_view digits = name.substr(us + 1);
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto num = [&](size_t at, size_t len) {
        int v = 0;
        std::from_chars(digits.data() + at, digits.data() + at + len, v);
        return v;
    };
    // The outputs are written before the range check, so they can change even when the result is
    // false. The day is not matched to the month: "20240231" passes.
    year = num(0, 4);
    month = num(4, 2);
    day = num(6, 2);
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

std::string encodebottlelog(const std::vector<bottleentry>& table) {
    std::string out;
    for (const bottleentry& b : table) {
        appendline(out, "0,%d,%d,%d,%d,%d,%d,%d\n", b.day, b.month, b.year, b.hour, b.minute, b.second, b.count);
        // count must not exceed the size of the bottles array, as it is used as the index limit
        // unchecked.
        for (int i = 0; i < b.count; ++i) {
            const bottlerecord& r = b.bottles[i];
            appendline(out, "1,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", r.fillday, r.fillmonth, r.fillyear, r.fillhour,
                       r.fillminute, r.requested, r.taken, r.fillduration, r.volume, r.deviceword);
        }
    }
    return out;
}

uint32_t decodebottlelog(std::string_view text, std::vector<bottleentry>& table) {
    linereader reader(text);
    std::string_view line;
    uint32_t entries = 0;
    bool pending = reader.next(line);
    while (pending) {
        if (line.empty() || line.front() != '0') {
            pending = reader.next(line);
            continue;
        }
        const auto f = numberfields(line);
        bottleentry key;
        static_cast<blockstamp&>(key) = stampfields(f, 1);
        // Clamped while still a long long, so a negative or huge count cannot index outside the
        // bottles.
        const int announced = static_cast<int>(std::clamp<long long>(field(f, 7), 0, maxbottles));
        auto it = std::find_if(table.begin(), table.end(), [&](const bottleentry& o) { return o.sametime(key); });
        if (it == table.end()) it = table.insert(table.end(), key);
        // An entry already in the table is replaced, not mixed: without this, old bottles would
        // remain behind a shorter new set.
        it->bottles = {};
        int read = 0;
        pending = reader.next(line);
        // A line that is not a bottle ends the block early and is looked at again as a header.
        while (read < announced && pending && !line.empty() && line.front() == '1') {
            const auto b = numberfields(line);
            bottlerecord& r = it->bottles[read++];
            r.fillday = narrow<uint8_t>(field(b, 1));
            r.fillmonth = narrow<uint8_t>(field(b, 2));
            r.fillyear = narrow<uint16_t>(field(b, 3));
            r.fillhour = narrow<uint8_t>(field(b, 4));
            r.fillminute = narrow<uint8_t>(field(b, 5));
            r.requested = narrow<uint16_t>(field(b, 6));
            r.taken = narrow<uint16_t>(field(b, 7));
            r.fillduration = narrow<uint16_t>(field(b, 8));
            r.volume = narrow<uint16_t>(field(b, 9));
            r.deviceword = narrow<uint16_t>(field(b, 10));
            pending = reader.next(line);
        }
        // Stores the bottles actually read: a header announcing 5 followed by three bottle lines
        // gives 3. Surplus bottle lines are skipped by the header search above.
        it->count = narrow<uint8_t>(read);
        // Counts blocks read, including those that replaced an existing entry, so it can exceed
        // the growth of the table.
        ++entries;
    }
    return entries;
}

std::string encodeprogstartpar(const std::vector<progstartentry>& table) {
    std::string out;
    for (const progstartentry& p : table) {
        appendline(out, "%d,%d,%d,%d,%d,%d,%d\n", p.day, p.month, p.year, p.hour, p.minute, p.second, p.program);
        // One number per line without a comma, because the comma is how the decoder tells a header
        // from a register.
        for (uint16_t r : p.registers) appendline(out, "%u\n", static_cast<unsigned>(r));
    }
    return out;
}

uint32_t decodeprogstartpar(std::string_view text, std::vector<progstartentry>& table) {
    linereader reader(text);
    std::string_view line;
    uint32_t entries = 0;
    auto isheader = [](std::string_view l) { return l.find(',') != std::string_view::npos; };
    bool pending = reader.next(line);
    while (pending) {
        if (!isheader(line)) {  // a stray register line
            pending = reader.next(line);
            continue;
        }
        const auto f = numberfields(line);
        progstartentry key;
        static_cast<blockstamp&>(key) = stampfields(f, 0);
        key.program = narrow<uint8_t>(field(f, 6));
        auto it = std::find_if(table.begin(), table.end(), [&](const progstartentry& o) { return o.samekey(key); });
        // On a match the registers are not cleared, so after a cut block those not reached keep
        // their earlier values.
        if (it == table.end()) it = table.insert(table.end(), key);
        pending = reader.next(line);
        // A cut block ends at the next header, which is read again as one.
        for (int i = 0; i < programregisters && pending && !isheader(line); ++i) {
            // A line without a number still uses up its register and stores 0, which keeps the
            // following ones in position.
            unsigned v = 0;
            std::from_chars(line.data(), line.data() + line.size(), v);
            it->registers[i] = narrow<uint16_t>(v);
            pending = reader.next(line);
        }
        ++entries;
    }
    return entries;
}

std::string lastupdatedtext(int day, int month, int year, int hour, int minute, int second) {
    char buf[40];
    // Month comes before day: 5 March 2024 starts with "03-05-2024".
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", month, day, year, hour, minute, second);
    return buf;
}

}  // namespace velt
