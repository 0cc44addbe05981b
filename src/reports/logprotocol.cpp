// The event log of one day.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "devicedata/eventtext.h"
#include "devicedata/programdata.h"
#include "foundation/text.h"
#include "reports/reportparts.h"

namespace velt {

namespace {

constexpr int programstartcode = 2;
constexpr int startsecondstolerance = 5;

// The parameter set stored with a program start: same date, hour, minute and program, seconds
// less than five apart; the first in list order.
const progstartentry* startparameters(const devicerecord& dev, const dayrecord& day, const logentry& e) {
    for (const progstartentry& p : dev.progstarts)
        if (p.day == day.day && p.month == day.month && p.year == day.year && p.hour == e.hour &&
            p.minute == e.minute && p.program == e.p1 && std::abs(p.second - e.second) < startsecondstolerance)
            return &p;
    return nullptr;
}

std::vector<settingsrow> startsettings(const devicerecord& dev, const progstartentry& p, settingsform form) {
    return programsettings(std::span<const uint16_t>(p.registers), dev.variant(), dev.flowunit(), form);
}

// An event with its day.
struct dayevent {
    const dayrecord* day;
    const logentry* e;
};

// The events of the request's days (all, or those the filter shows) in the chosen order.
std::vector<dayevent> dayevents(const devicerecord& dev, const reportrequest& rq, bool filtered) {
    std::vector<dayevent> out;
    for (const reportday& d : reportdays(dev, rq))
        for (const logentry& e : d.day->entries)
            if (!filtered || eventfilter(dev, e.code, rq.filter, e.p1)) out.push_back({d.day, &e});
    if (rq.reverse) std::reverse(out.begin(), out.end());
    return out;
}

// An event's line: its text, for a range with the date before it.
std::string eventline(const devicerecord& dev, const reportrequest& rq, const dayevent& de) {
    const std::string text = eventtext(dev, *de.e);
    if (!isrange(rq)) return text;
    return dotdate(de.day->day, de.day->month, de.day->year) + " " + text;
}

// A text field of the data CSV: quoted, inner quotes doubled (as the other CSV files).
std::string quotedfield(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The day's events as data: one row each under one heading row, every event with a text or a
// value whatever the log filter says (temperatures and flows have no text but are data).
// Numbers are plain, with a point before their decimals; a second value goes into columns 7 and 8.
std::string logdatacsv(const devicerecord& dev, const reportrequest& rq, int& shown) {
    const char sep = rq.semicolon ? ';' : ',';
    std::string out;
    static const char* const heads[] = {"|Datum|", "|Zeit|", "|Code|", "|Wert|", "|Einheit|", "|Text|",
                                        "|Wert 2|", "|Einheit 2|"};
    for (const char* h : heads) {
        if (h != heads[0]) out += sep;
        out += quotedfield(translated(h, rq.language));
    }
    out += '\n';
    shown = 0;
    for (const dayevent& de : dayevents(dev, rq, false)) {
        const logentry* e = de.e;
        const dayrecord* day = de.day;
        const std::vector<eventquantity> q = eventquantities(dev, *e);
        std::string text = translated(eventtext(dev, *e, true), rq.language);
        trimwhitespace(text);  // the text as shown, its padding gone
        if (q.empty() && text.empty()) continue;
        appendf(out, "%02d.%02d.%04d%c%02d:%02d:%02d%c%d", day->day, day->month, day->year, sep, e->hour, e->minute,
                e->second, sep, e->code);
        auto quantity = [&](size_t k) {
            out += sep;
            if (k < q.size()) out += q[k].text();
            out += sep;
            if (k < q.size() && !q[k].unit.empty()) out += quotedfield(q[k].unit);
        };
        quantity(0);
        out += sep;
        if (!text.empty()) out += quotedfield(text);
        quantity(1);
        out += '\n';
        ++shown;
    }
    return out;
}

std::string endline(const char* words, int count) {
    return count == 1 ? strprintf("<b>%s</b> (1 |Datensatz|)", words)
                      : strprintf("<b>%s</b> (%d |Datensätze|)", words, count);
}

}  // namespace

reportmade logreport(const devicerecord& dev, const reportrequest& rq) {
    reportmade made;
    reportresult& r = made.result;
    const std::vector<dayevent> events = dayevents(dev, rq, true);
    r.shown = static_cast<int>(events.size());
    const bool withparams = (rq.filter & filterprogparams) != 0;

    if (rq.format == reportformat::html) {
        for (const dayevent& de : events) {
            const logentry* e = de.e;
            r.text += eventline(dev, rq, de) + "<br>\n";
            if (e->code != programstartcode || !withparams) continue;
            if (const progstartentry* p = startparameters(dev, *de.day, *e))
                r.text += settingstablehtml(startsettings(dev, *p, settingsform::loghtml), settingsform::loghtml);
        }
        if (!events.empty()) r.text += "&nbsp;<br>\n" + endline("|Ende der Daten.|", r.shown) + "\n";
        return made;
    }

    if (rq.format == reportformat::pdf) {
        pdfprotocol pdf(dev, rq, "|Logspeicher|", whentext(rq));
        pdf.line("<font=courier,10>");
        for (const dayevent& de : events) {
            const logentry* e = de.e;
            pdf.line(eventline(dev, rq, de) + "<br>");
            if (e->code != programstartcode || !withparams) continue;
            const progstartentry* p = startparameters(dev, *de.day, *e);
            if (p == nullptr) continue;
            pdf.line("<x=100>");
            for (const settingsrow& row : startsettings(dev, *p, settingsform::logpdf))
                pdf.line(row.heading ? "<x=93><b>" + row.label + "</b><x=250><br>"
                                     : "<x=93>" + row.label + ":<x=250>" + row.value + "<br>");
        }
        if (!events.empty()) {
            pdf.line("<br>");
            pdf.line(endline("|Ende des Protokolls.|", r.shown));
        } else {
            pdf.line("<b>|Keine Daten.|</b>");
        }
        r.text = pdf.bytes();
        return made;
    }

    if (rq.format == reportformat::datacsv) {
        r.text = logdatacsv(dev, rq, r.shown);
        return made;
    }

    celltable t;
    t.set_text(0, 0,
               translated(strprintf("|Logdaten Gerät| %s '%s' |vom| %s", plaindevicetext(dev.serial).c_str(),
                                    plaindevicetext(dev.name).c_str(), whentext(rq).c_str()),
                          rq.language));
    t.set_text(1, 0, translated("|Datum|", rq.language));
    t.set_text(1, 1, translated("|Zeit|", rq.language));
    t.set_text(1, 2, translated("|Beschreibung|", rq.language));
    int row = 2;
    for (const dayevent& de : events) {
        const logentry* e = de.e;
        t.set_date(row, 0, de.day->day, de.day->month, de.day->year);
        t.set_time(row, 1, e->hour, e->minute, e->second);
        t.set_text(row, 2, translated(eventtext(dev, *e, true), rq.language));
        ++row;
    }
    r.text = tablebytes(t, rq);
    return made;
}

}  // namespace velt
