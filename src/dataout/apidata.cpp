/*
 * Reads the device folders below the data folder and builds the data API's tables of devices,
 * events, bottles and program starts from them. It also parses the request values that select
 * events: times, kinds, serials and page cursors. Times are handled as decimal numbers that sort
 * like the dates they spell, and days, ranges and cursors are compared in that form. The events
 * table walks the day files in page order and hands out a cursor naming the page's last event,
 * from which the next request goes on. A file that is missing or cannot be read leaves its cells
 * or rows out and does not fail the table.
 */
#include "dataout/apidata.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "devicedata/devicerecord.h"
#include "devicedata/eventdate.h"
#include "devicedata/eventtext.h"
#include "foundation/text.h"
#include "platform/fs.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

constexpr std::string_view timepattern = "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$";
constexpr std::string_view daypattern = "^[0-9]{4}-[0-9]{2}-[0-9]{2}$";
// A file above this size is treated like a missing one.
constexpr size_t maxfolderfilebytes = 16 << 20;
constexpr char folderprefix[] = "dev_";

// Packs a local time into one decimal number, so that comparing numbers compares times: 2026-01-02
// 03:04:05 becomes 20260102030405. It needs 64 bits, and the difference of two such numbers is not
// a count of seconds.
int64_t whenof(int year, int month, int day, int hour, int minute, int second) {
    return ((int64_t(year) * 100 + month) * 100 + day) * 1000000 + hour * 10000 + minute * 100 + second;
}

std::string timetext(int year, int month, int day, int hour, int minute, int second) {
    return strprintf("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
}

// Undoes whenof: 20260102030405 splits into the day 20260102 and the time 30405, which is 3 h, 4
// min, 5 s.
std::string timetext(int64_t when) {
    const int64_t day = when / 1000000, t = when % 1000000;
    return timetext(int(day / 10000), int(day / 100 % 100), int(day % 100), int(t / 10000), int(t / 100 % 100),
                    int(t % 100));
}

std::string daytext(int year, int month, int day) { return strprintf("%04d-%02d-%02d", year, month, day); }

// The range test catches gross errors; the way through the day number and back catches days the
// month does not have, since 30 February cannot come back as itself.
bool realdate(int year, int month, int day) {
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const calendardate d = datefromdaynumber(eventdaynumber(year, month, day));
    return d.year == year && d.month == month && d.day == day;
}

// The size is tested before reading, so that an oversized file is not loaded first. Callers cannot
// tell a missing file from an oversized or unreadable one.
std::optional<std::string> readsmallfile(const std::string& path) {
    std::string bytes;
    const auto st = platform::statfile(path);
    if (!st || st->size > maxfolderfilebytes || !platform::readfile(path, bytes)) return std::nullopt;
    return bytes;
}

// The register image and name of a folder's device: what event texts and values depend on.
devicerecord folderdevice(const std::string& folder) {
    devicerecord dev;
    dev.folder = folder;
    // Without a register file the record keeps its initial registers, and the events are still
    // listed.
    if (auto regs = readsmallfile(folder + "/regs"))
        dev.setregisterbytes(reinterpret_cast<const uint8_t*>(regs->data()), regs->size());
    return dev;
}

struct dayfile {
    int32_t key = 0;  // yyyymmdd
    int day = 0, month = 0, year = 0;
};

// Lists the folder's day files, oldest first; a folder that cannot be listed gives an empty list.
std::vector<dayfile> dayfiles(const std::string& folder) {
    std::vector<dayfile> out;
    const auto entries = platform::listdir(folder);
    if (!entries) return out;
    for (const platform::direntry& e : *entries) {
        dayfile d;
        // The name has to come out of dayfilename unchanged, because eventstable builds the path
        // from the date alone. Another spelling of the same date would otherwise list a day whose
        // file cannot be found under the rebuilt name, or list one day twice.
        if (e.isdir || e.name.size() != 12 || !startswith(e.name, "log_") ||
            !parsedayfilename(e.name, d.day, d.month, d.year) || !realdate(d.year, d.month, d.day) ||
            dayfilename(d.day, d.month, d.year) != e.name)
            continue;
        d.key = (d.year * 100 + d.month) * 100 + d.day;
        out.push_back(d);
    }
    std::sort(out.begin(), out.end(), [](const dayfile& a, const dayfile& b) { return a.key < b.key; });
    return out;
}

// The date comes from the file and the time of day from the entry. The raw parameters are part of
// the key so that different events with the same second, P0 and code stay distinguishable for
// sorting and for the cursor.
eventkey keyof(const dayfile& d, const logentry& e) {
    return {whenof(d.year, d.month, d.day, e.hour, e.minute, e.second), e.p0, e.code, e.p1, e.p2, e.p3};
}

// The event's text as the log shows it, in German and in English.
struct eventtexts {
    std::string de, en;
};

// The text is built once and copied, since translateline changes its argument in place. Index 0 is
// German; the caller looks up the English index once for the whole table.
eventtexts textsof(const devicerecord& dev, const logentry& e, int en) {
    std::string marked = eventtext(dev, e, true);
    trimwhitespace(marked);
    eventtexts t{marked, marked};
    translations().translateline(t.de, 0);
    translations().translateline(t.en, en);
    return t;
}

// An event with fewer quantities than columns gets an empty cell here, not a zero that would look
// like a measurement.
apicell quantitycell(const std::vector<eventquantity>& q, size_t k) {
    if (k >= q.size()) return {};
    return decimalcell{q[k].value, q[k].decimals};
}

// A quantity without a unit gives an empty cell too, as for counts.
apicell unitcell(const std::vector<eventquantity>& q, size_t k) {
    if (k >= q.size() || q[k].unit.empty()) return {};
    return q[k].unit;
}

// The cells follow the order of eventcolumns; a column added there needs its cell at the same
// place here.
apirow eventrow(const devicerecord& dev, const eventkey& k, const logentry& e, int en) {
    const std::vector<eventquantity> q = eventquantities(dev, e);
    eventtexts t = textsof(dev, e, en);
    return {timetext(k.when), int64_t(e.p0), int64_t(e.code), quantitycell(q, 0), unitcell(q, 0), quantitycell(q, 1),
            unitcell(q, 1), std::move(t.de), std::move(t.en), int64_t(e.p1), int64_t(e.p2), int64_t(e.p3)};
}

struct kindname {
    std::string_view name;
    int mask;
};
constexpr kindname kindnames[] = {
    {"program", filterprogram}, {"startparams", filterprogparams}, {"errors", filtererrors}, {"system", filtersystem}};

// Returns nullopt for a stamp that is no real date and time. Callers use this both to drop records
// and to recognise a bottle whose filling has not begun, as a month of 0 fails realdate.
std::optional<std::string> stampedtime(const blockstamp& b) {
    if (!realdate(b.year, b.month, b.day) || b.hour > 23 || b.minute > 59 || b.second > 59) return std::nullopt;
    return timetext(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

}  // namespace

// Repeats the names of kindnames as one text, so a new kind has to be entered in both.
const std::string_view eventkindnames = "program, startparams, errors, system";

// Takes a date alone or a date with time. For a date alone endofday picks the last second, so that
// an upper limit includes its whole day: "2026-01-02" gives 20260102235959 with it and
// 20260102000000 without.
std::optional<int64_t> parseapitime(std::string_view text, bool endofday) {
    // from_chars accepts a minus sign and stops quietly at the first character that is no digit,
    // so a sign and a field not read to its full width are both refused.
    auto number = [&](size_t at, size_t n, int& out) {
        if (at + n > text.size()) return false;
        const auto r = std::from_chars(text.data() + at, text.data() + at + n, out);
        return r.ec == std::errc() && r.ptr == text.data() + at + n && text[at] != '-' && text[at] != '+';
    };
    int y = 0, mo = 0, d = 0, h = endofday ? 23 : 0, mi = endofday ? 59 : 0, s = endofday ? 59 : 0;
    // The length test has to come first: the separators are read at fixed positions that a shorter
    // text would not have.
    if (!(text.size() == 10 || text.size() == 19) || !number(0, 4, y) || text[4] != '-' || !number(5, 2, mo) ||
        text[7] != '-' || !number(8, 2, d) || !realdate(y, mo, d))
        return std::nullopt;
    if (text.size() == 19 && !(text[10] == 'T' && number(11, 2, h) && text[13] == ':' && number(14, 2, mi) &&
                               text[16] == ':' && number(17, 2, s) && h < 24 && mi < 60 && s < 60))
        return std::nullopt;
    return whenof(y, mo, d, h, mi, s);
}

// Names are matched exactly, without trimming, so "errors, system" fails at the blank while
// "errors,system" passes. One unknown name refuses the whole list; a repeated one changes nothing.
std::optional<int> parseeventkinds(std::string_view text) {
    int mask = 0;
    size_t at = 0;
    // The loop also runs at the very end of the text, so that an empty list or a trailing comma
    // yields an empty word and is refused.
    while (at <= text.size()) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        const auto k = std::find_if(std::begin(kindnames), std::end(kindnames),
                                    [&](const kindname& n) { return n.name == word; });
        if (k == std::end(kindnames)) return std::nullopt;
        mask |= k->mask;
        at = end + 1;
    }
    return mask;
}

// Writes the order and the whole key as text, for instance "1 n 20260102030405 ..." for newest
// first, in base64 that fits into a URL without escaping. The field order has to match the format
// in decodecursor.
std::string encodecursor(const eventkey& k, bool newest) {
    const std::string plain = strprintf("1 %c %lld %d %d %d %d %d", newest ? 'n' : 'o', static_cast<long long>(k.when),
                                        k.seq, k.code, k.p1, k.p2, k.p3);
    std::string out(sodium_base64_encoded_len(plain.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length from sodium counts the terminating zero, which does not belong to the
    // string.
    out.resize(out.size() - 1);
    return out;
}

std::optional<cursor> decodecursor(std::string_view text) {
    constexpr size_t maxcursor = 200;
    // Four base64 characters carry three bytes, so 200 characters decode to at most 150 and fit
    // the buffer.
    if (text.empty() || text.size() > maxcursor) return std::nullopt;
    unsigned char plain[maxcursor];
    size_t n = 0;
    if (sodium_base642bin(plain, sizeof plain, text.data(), text.size(), nullptr, &n, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    // The copy supplies the terminating zero that sscanf needs and the decoded bytes lack.
    const std::string s(reinterpret_cast<const char*>(plain), n);
    cursor c;
    char order = 0;
    long long when = 0;
    int used = 0;
    // %n is not counted in the result, hence 7 for eight conversions. Comparing its position with
    // the size refuses trailing text and embedded zero bytes. Extra blanks or leading zeros pass
    // here and are caught by encoding the key again below.
    if (std::sscanf(s.c_str(), "1 %c %lld %d %d %d %d %d%n", &order, &when, &c.key.seq, &c.key.code, &c.key.p1,
                    &c.key.p2, &c.key.p3, &used) != 7 ||
        size_t(used) != s.size() || (order != 'n' && order != 'o'))
        return std::nullopt;
    c.key.when = when;
    c.newest = order == 'n';
    // Only what encodecursor writes: the same text again.
    if (encodecursor(c.key, c.newest) != text) return std::nullopt;
    return c;
}

// Builds the path from the serial in its folder form, so that different spellings of a serial lead
// to the same folder. It does not look whether the folder exists; apidevicefolder does.
std::optional<std::string> apidevicepath(const std::string& datadir, std::string_view serial) {
    if (serial.size() > maxserialchars) return std::nullopt;
    const std::string named = serialforfolder(std::string(serial));
    if (named.empty()) return std::nullopt;
    return datadir + "/" + folderprefix + named;
}

std::optional<std::string> apidevicefolder(const std::string& datadir, std::string_view serial) {
    auto folder = apidevicepath(datadir, serial);
    if (!folder || !platform::isdirectory(*folder)) return std::nullopt;
    return folder;
}

const std::vector<apicolumn>& devicecolumns() {
    static const std::vector<apicolumn> c = {
        {"serial", celltype::text, false, "the device's serial as the program names it: letters and digits, every other character _"},
        {"name", celltype::text, true, "the device's name"},
        {"address", celltype::text, true, "the known TCP connection's address (host and port)"},
        {"lastread", celltype::text, true, "when the device was last read (the gateway's local time)", timepattern},
        {"firstday", celltype::text, true, "the first day with events", daypattern},
        {"lastday", celltype::text, true, "the last day with events", daypattern},
        {"days", celltype::integer, false, "days with events"},
    };
    return c;
}

const std::vector<apicolumn>& eventcolumns() {
    static const std::vector<apicolumn> c = {
        {"time", celltype::text, false, "the event's time (the device's local time)", timepattern},
        {"seq", celltype::integer, false, "the device's running number of events within one second (P0)"},
        {"code", celltype::integer, false, "the event code"},
        {"value", celltype::number, true, "the measured value the event carries"},
        {"unit", celltype::text, true, "its unit; null for counts and numbers"},
        {"value2", celltype::number, true, "a second value (outside temperature, battery voltage, input current)"},
        {"unit2", celltype::text, true, "its unit"},
        {"text_de", celltype::text, false, "the event's text as the log shows it, German; empty for events without one"},
        {"text_en", celltype::text, false, "the same text in English"},
        {"p1", celltype::integer, false, "the event's first raw parameter"},
        {"p2", celltype::integer, false, "the second raw parameter"},
        {"p3", celltype::integer, false, "the third raw parameter"},
    };
    return c;
}

const std::vector<apicolumn>& bottlecolumns() {
    static const std::vector<apicolumn> c = {
        {"set", celltype::text, false, "when the bottle set was stored", timepattern},
        {"bottle", celltype::integer, false, "the bottle's number, from 1"},
        {"requested", celltype::integer, false, "samples asked for"},
        {"taken", celltype::integer, false, "samples taken"},
        {"volume_ml", celltype::integer, false, "the volume in the bottle (ml)"},
        {"filled", celltype::text, true, "when its filling began; null when it has not", timepattern},
        {"duration_min", celltype::integer, false, "how long its filling took (minutes)"},
    };
    return c;
}

const std::vector<apicolumn>& programstartcolumns() {
    static const std::vector<apicolumn> c = {
        {"time", celltype::text, false, "when the program started", timepattern},
        {"program", celltype::integer, false, "the program's number"},
        {"registers", celltype::integers, false, "the program's 100 parameter registers at its start"},
    };
    return c;
}

// Lists the device folders in order of serial, with whatever each folder can tell. A data folder
// that cannot be listed gives an empty table.
apitable devicestable(const std::string& datadir, const std::vector<knownaddress>& addresses) {
    apitable t{"devices", &devicecolumns(), {}, std::nullopt, false};
    const auto entries = platform::listdir(datadir);
    if (!entries) return t;
    std::vector<std::string> serials;
    for (const platform::direntry& e : *entries) {
        if (!e.isdir || !startswith(e.name, folderprefix)) continue;
        const std::string serial = e.name.substr(std::string_view(folderprefix).size());
        // Folders of an older naming are merged into today's when their device is opened.
        if (!serial.empty() && serialforfolder(serial) == serial) serials.push_back(serial);
    }
    std::sort(serials.begin(), serials.end());
    for (const std::string& serial : serials) {
        const std::string folder = datadir + "/" + folderprefix + serial;
        // The cells start empty, so a name, address, time or day that is not found stays null.
        // They are filled by index, in the order of devicecolumns.
        apirow r(devicecolumns().size());
        r[0] = serial;
        if (auto name = readdevicenamefile(folder)) r[1] = *name;
        // Both serials are compared in folder form. The search does not stop at a match, so of
        // several addresses with the same serial the last one stands.
        for (const knownaddress& a : addresses)
            if (serialforfolder(a.serial) == serial) r[2] = a.address;
        if (auto last = readsmallfile(folder + "/lastupdated")) {
            int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
            // The file puts the month first: "01-02-2026 03:04:05" becomes 2026-01-02T03:04:05.
            // Text that does not parse to a real time leaves the cell null.
            if (std::sscanf(last->c_str(), "%2d-%2d-%4d %2d:%2d:%2d", &mo, &d, &y, &h, &mi, &s) == 6 &&
                realdate(y, mo, d) && h < 24 && mi < 60 && s < 60)
                r[3] = timetext(y, mo, d, h, mi, s);
        }
        // The days come from the file names alone, so listing many devices opens no day files. The
        // list is sorted, which makes its ends the first and last day.
        const std::vector<dayfile> days = dayfiles(folder);
        if (!days.empty()) {
            r[4] = daytext(days.front().year, days.front().month, days.front().day);
            r[5] = daytext(days.back().year, days.back().month, days.back().day);
        }
        r[6] = int64_t(days.size());
        t.rows.push_back(std::move(r));
    }
    return t;
}

// Collects one page of events in key order, ascending or, for newest, descending. Days are visited
// in the same direction as the events within them, so the search can stop as soon as the page is
// full and leave the remaining files unopened.
apitable eventstable(const std::string& folder, const eventquery& q) {
    apitable t{"events", &eventcolumns(), {}, std::nullopt, true};
    const devicerecord dev = folderdevice(folder);
    const int en = translations().languageindex("en");
    std::vector<dayfile> days = dayfiles(folder);
    if (q.newest) std::reverse(days.begin(), days.end());
    // The page and one event more, which tells whether there is a next page.
    struct found {
        eventkey key;
        logentry e;
    };
    std::vector<found> page;
    const size_t want = q.limit + 1;
    for (const dayfile& d : days) {
        // The span of a day in packed form: 20260102 covers 20260102000000 to 20260102235959. Days
        // outside the range are passed over without opening their file.
        const int64_t first = int64_t(d.key) * 1000000, last = first + 235959;
        if ((q.from && last < *q.from) || (q.to && first > *q.to)) continue;
        // Skips days that earlier pages have finished. The cursor's own day is opened again, as it
        // may hold more events: going backwards from 20260102120000, the day 20260103 is skipped
        // and 20260102 is read.
        if (q.after && (q.newest ? first > q.after->when : last < q.after->when)) continue;
        const auto bytes = readsmallfile(folder + "/" + dayfilename(d.day, d.month, d.year));
        // A day file that cannot be read is left out, and the page goes on with the next day.
        if (!bytes) continue;
        std::vector<found> events;
        for (const logentry& e : decodedayfile({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}))
            events.push_back({keyof(d, e), e});
        // Sorted by key and not left in file order, because the cursor test below splits the
        // events by key; with another order a page could repeat or lose events.
        std::sort(events.begin(), events.end(), [&](const found& a, const found& b) {
            return q.newest ? b.key < a.key : a.key < b.key;
        });
        for (const found& f : events) {
            if ((q.from && f.key.when < *q.from) || (q.to && f.key.when > *q.to)) continue;
            // Strictly beyond the cursor in the page's direction, since the cursor names an event
            // already sent.
            if (q.after && (q.newest ? !(f.key < *q.after) : !(*q.after < f.key))) continue;
            // Filtering comes before counting, so a page fills up with matching events. A mask of
            // 0 means no filter.
            if (q.kinds && !eventfilter(dev, f.e.code, q.kinds, f.e.p1)) continue;
            page.push_back(f);
            if (page.size() == want) break;
        }
        if (page.size() == want) break;
    }
    // The extra event is dropped and the cursor made from the last one that stays, so the dropped
    // event comes first on the next page. With a limit of 100, finding 101 events gives a cursor;
    // finding 100 gives none.
    if (page.size() == want) {
        page.pop_back();
        t.next = encodecursor(page.back().key, q.newest);
    }
    t.rows.reserve(page.size());
    // Values and translated texts are worked out only now, for the events on the page, not for
    // those passed over in the search.
    for (const found& f : page) t.rows.push_back(eventrow(dev, f.key, f.e, en));
    return t;
}

namespace {

// Orders by the raw fields, even for stamps that are no real date; those are dropped after
// sorting.
bool earlier(const blockstamp& a, const blockstamp& b) {
    return whenof(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           whenof(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

}  // namespace

// Gives one row per bottle, the sets ordered by time. Without a bottle log the list of sets stays
// empty, and so does the table.
apitable bottlestable(const std::string& folder) {
    apitable t{"bottles", &bottlecolumns(), {}, std::nullopt, false};
    std::vector<bottleentry> sets;
    if (auto text = readsmallfile(folder + "/bottlelog")) decodebottlelog(*text, sets);
    // The sort is stable, so sets stored in the same second keep their order in the file.
    std::stable_sort(sets.begin(), sets.end(), earlier);
    for (const bottleentry& s : sets) {
        const auto when = stampedtime(s);
        // A set without a valid time is left out with its bottles, as its time column may not be
        // null.
        if (!when) continue;
        // The second bound keeps the index below maxbottles whatever count the decoded set
        // carries.
        for (int i = 0; i < s.count && i < maxbottles; ++i) {
            const bottlerecord& b = s.bottles[size_t(i)];
            // The bottle record has no seconds, so the stamp keeps its default there. A fill date
            // that is not real becomes a null cell while the bottle's row stays.
            blockstamp filled;
            filled.year = b.fillyear;
            filled.month = b.fillmonth;
            filled.day = b.fillday;
            filled.hour = b.fillhour;
            filled.minute = b.fillminute;
            const auto fill = stampedtime(filled);
            t.rows.push_back({*when, int64_t(i + 1), int64_t(b.requested), int64_t(b.taken), int64_t(b.volume),
                              fill ? apicell(*fill) : apicell(), int64_t(b.fillduration)});
        }
    }
    return t;
}

// Works like bottlestable, with one row per start; starts without a valid time are left out.
apitable programstartstable(const std::string& folder) {
    apitable t{"programstarts", &programstartcolumns(), {}, std::nullopt, false};
    std::vector<progstartentry> starts;
    if (auto text = readsmallfile(folder + "/progstartpar")) decodeprogstartpar(*text, starts);
    std::stable_sort(starts.begin(), starts.end(), earlier);
    for (const progstartentry& p : starts) {
        const auto when = stampedtime(p);
        if (!when) continue;
        // The registers are widened to 64 bits and go into a single cell as a list, as the
        // column's type asks.
        t.rows.push_back({*when, int64_t(p.program), std::vector<int64_t>(p.registers.begin(), p.registers.end())});
    }
    return t;
}

}  // namespace velt
