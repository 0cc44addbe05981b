// The bottle table: a stored set, or the device's current bottle registers.
#include "devicedata/eventdate.h"
#include "foundation/text.h"
#include "reports/reportparts.h"

namespace velt {

namespace {

constexpr int currentbottles = 48;
// Register layout by bottle index i from 0: the last bottle, i = 47, has its counts and volume in
// 9939 to 9941, its start in 9624 and 9625 and its duration in 9997. The fourth register of each
// group is not read here.
constexpr int regrequested = 9751;  // + 4 i: requested, taken, volume
constexpr int regfillstart = 9530;  // + 2 i: minute stamp, low word first
constexpr int regfillduration = 9950;

// The common form of a row, so that the output code need not know which source it came from. The
// date and time count only with hasstart, duration only with hasduration. storedrows fills it by
// position, so the order of the fields must stay as it is.
struct bottlerow {
    int number = 0;
    int requested = 0, taken = 0, volume = 0;
    bool hasstart = false;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    bool hasduration = false;
    int duration = 0;
};

// Checks each part by itself, so 31 February passes; what it catches is zeros and values far out
// of range.
bool validstart(int day, int month, int year, int hour, int minute) {
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1900 && year <= 3000 && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59;
}

// Finds the set by its time stamp, which has to match the request down to the second. No match
// gives no rows.
std::vector<bottlerow> storedrows(const devicerecord& dev, const reportrequest& rq) {
    std::vector<bottlerow> out;
    blockstamp want;
    want.day = static_cast<uint8_t>(rq.day);
    want.month = static_cast<uint8_t>(rq.month);
    want.year = static_cast<uint16_t>(rq.year);
    want.hour = static_cast<uint8_t>(rq.hour);
    want.minute = static_cast<uint8_t>(rq.minute);
    want.second = static_cast<uint8_t>(rq.second);
    for (const bottleentry& set : dev.bottles) {
        if (!set.sametime(want)) continue;
        // The count comes from the record, so it is capped by maxbottles as well.
        for (int i = 0; i < set.count && i < maxbottles; ++i) {
            const bottlerecord& b = set.bottles[static_cast<size_t>(i)];
            // A stored bottle needs both a valid start and a duration. Skipped ones keep their
            // place in the numbering: if the second of three is left out, the rows are numbered 1
            // and 3.
            if (!validstart(b.fillday, b.fillmonth, b.fillyear, b.fillhour, b.fillminute) || b.fillduration == 0)
                continue;
            out.push_back({i + 1, b.requested, b.taken, b.volume, true, b.fillday, b.fillmonth, b.fillyear,
                           b.fillhour, b.fillminute, true, b.fillduration});
        }
        // The first set with the wanted time is taken; a later one with the same stamp is not
        // looked at.
        break;
    }
    return out;
}

// Here the requested count decides whether a bottle is listed, unlike in storedrows. A bottle not
// yet filled therefore appears, with its start or duration left out.
std::vector<bottlerow> currentrows(const devicerecord& dev) {
    std::vector<bottlerow> out;
    for (int i = 0; i < currentbottles; ++i) {
        bottlerow r;
        r.number = i + 1;
        r.requested = dev.regs[static_cast<size_t>(regrequested + 4 * i)];
        if (r.requested == 0) continue;
        r.taken = dev.regs[static_cast<size_t>(regrequested + 4 * i + 1)];
        r.volume = dev.regs[static_cast<size_t>(regrequested + 4 * i + 2)];
        // Low word 2 and high word 1 give 65538 minutes. The cast comes before the shift so that a
        // high word from 0x8000 up stays unsigned.
        const uint32_t stamp = dev.regs[static_cast<size_t>(regfillstart + 2 * i)] |
                               (static_cast<uint32_t>(dev.regs[static_cast<size_t>(regfillstart + 2 * i + 1)]) << 16);
        if (stamp != 0) {
            const minutetime t = fromminutestamp(stamp);
            // A stamp that is set but decodes to an impossible date leaves hasstart false; the
            // fields are still filled, but the output skips them.
            r.hasstart = validstart(t.date.day, t.date.month, t.date.year, t.hour, t.minute);
            r.day = t.date.day;
            r.month = t.date.month;
            r.year = t.date.year;
            r.hour = t.hour;
            r.minute = t.minute;
        }
        r.duration = dev.regs[static_cast<size_t>(regfillduration + i)];
        r.hasduration = r.duration != 0;
        out.push_back(r);
    }
    return out;
}

std::string starttext(const bottlerow& b) {
    return strprintf("%02d.%02d.%04d %02d:%02d", b.day, b.month, b.year, b.hour, b.minute);
}

}  // namespace

// Picks the rows by source once, then writes them in the requested format. The volume column is
// decided for the whole report by the device, so headings and rows must test the same flag.
reportmade bottlereport(const devicerecord& dev, const reportrequest& rq) {
    reportmade made;
    reportresult& r = made.result;
    const std::vector<bottlerow> rows = rq.current ? currentrows(dev) : storedrows(dev, rq);
    r.shown = static_cast<int>(rows.size());
    const bool volume = dev.measuresvolume();

    if (rq.format == reportformat::html) {
        // An empty HTML report has no text at all, while PDF and table still come out with their
        // title.
        if (rows.empty()) return made;
        std::string& o = r.text;
        o += "<table border=\"0\" cellpadding=\"3\" cellspacing=\"0\" style=\"border-style:solid;border-width: 1px 1px "
             "1px 1px;border-color:Black;\">\n";
        o += "<tr><td valign=\"top\"><b>&nbsp;|Flasche|&nbsp;</b></td><td valign=\"top\"><b>&nbsp;|Proben|<br>&nbsp;"
             "|angefordert|&nbsp;</b></td><td valign=\"top\"><b>&nbsp;|Proben|<br>&nbsp;|genommen|&nbsp;</b></td><td "
             "valign=\"top\"><b>&nbsp;|Füllstart|&nbsp;</b></td><td valign=\"top\"><b>&nbsp;|Fülldauer|&nbsp;</b><br>["
             "|Minuten|]</td>";
        if (volume) o += "<td valign=\"top\"><b>&nbsp;|Menge [ml]|&nbsp;</b></td>";
        o += "\n</tr>\n";
        for (const bottlerow& b : rows) {
            o += "<tr>";
            appendf(o, "<td align=\"right\">%d</td><td align=\"right\">%d</td><td align=\"right\">%d</td>", b.number,
                    b.requested, b.taken);
            // A missing value still gets a cell, otherwise the ones after it would move a column
            // to the left.
            o += b.hasstart ? "<td >" + starttext(b) + "</td>" : std::string("<td>&nbsp;</td>");
            o += b.hasduration ? strprintf("<td align=\"right\">%d</td>", b.duration) : std::string("<td>&nbsp;</td>");
            if (volume) appendf(o, "<td align=\"right\">%d</td>", b.volume);
            o += "\n</tr>\n";
        }
        o += "</table>\n";
        return made;
    }

    const std::string when = strprintf("%02d.%02d.%04d %02d:%02d:%02d", rq.day, rq.month, rq.year, rq.hour, rq.minute,
                                       rq.second);
    if (rq.format == reportformat::pdf) {
        pdfprotocol pdf(dev, rq, "|Flaschenspeicher|", when);
        pdf.line("<font=courier,10>");
        pdf.line(std::string("<b>|Flasche|</b><x=100><b>|Proben|</b><x=200><b>|Proben|</b><x=280><b>|Füllstart|</b>"
                             "<x=400><b>|Fülldauer|</b>") +
                 (volume ? "<x=480><b>|Menge|</b>" : ""));
        pdf.line(std::string("<br><x=100>|angefordert|<x=200>|genommen|<x=400>[|Minuten|]") +
                 (volume ? "<x=480>[ml]" : ""));
        pdf.line("<br><br>");
        for (const bottlerow& b : rows) {
            // The x positions repeat those of the headings above; change them together.
            std::string l = strprintf("%3d<x=100>%4d<x=200>%4d", b.number, b.requested, b.taken);
            if (b.hasstart) l += "<x=280>" + starttext(b);
            if (b.hasduration) appendf(l, "<x=400>%7d", b.duration);
            if (volume) appendf(l, "<x=480>%5d", b.volume);
            pdf.line(l + "<br>");
        }
        pdf.line(rows.empty() ? "<b>|Keine Daten.|</b>" : "<br><b>|Ende des Protokolls.|</b>");
        r.text = pdf.bytes();
        return made;
    }

    celltable t;
    const int L = rq.language;
    t.set_text(0, 0,
               translated(strprintf("|Flaschenspeicher Gerät| %s '%s' |vom| %s", plaindevicetext(dev.serial).c_str(),
                                    plaindevicetext(dev.name).c_str(), when.c_str()),
                          L));
    const char* heads[] = {"|Flasche|",        "|Proben angefordert|", "|Proben genommen|", "|Füllstart Datum|",
                           "|Füllstart Zeit|", "|Fülldauer [min]|",    "|Menge [ml]|"};
    // The volume heading comes last, so shortening the loop from 7 to 6 is enough to drop it.
    for (int c = 0; c < (volume ? 7 : 6); ++c) t.set_text(1, c, translated(heads[c], L));
    int row = 2;
    for (const bottlerow& b : rows) {
        t.set_integer(row, 0, b.number);
        t.set_integer(row, 1, b.requested);
        t.set_integer(row, 2, b.taken);
        // Missing values leave their cells unset; the column numbers are fixed, so nothing shifts.
        if (b.hasstart) {
            t.set_date(row, 3, b.day, b.month, b.year);
            t.set_time(row, 4, b.hour, b.minute);
        }
        if (b.hasduration) t.set_integer(row, 5, b.duration);
        if (volume) t.set_integer(row, 6, b.volume);
        ++row;
    }
    r.text = tablebytes(t, rq);
    return made;
}

}  // namespace velt
