/*
 * Turns a report request into its output and holds the helpers the report makers share. makereport
 * picks the maker by rq.kind, then adds file name, duration and log line to what it returns. Words
 * between bars are replaced by translation: PDF lines as they are added, an HTML page in one pass
 * at its end. Device texts therefore double their bars first. rq.made must be set beforehand,
 * since headings, PDF headers and file names print it. Ranges are cut at maxreportdays alike for
 * data, diagram and printed dates.
 */
#include "reports/reports.h"

#include <algorithm>
#include <array>

#include "codecs/embeddedfiles.h"
#include "devicedata/devicefolder.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "reports/reportparts.h"
#include "reports/showndates.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

const logmodule log_{"prot"};

// Bytes of markup translated at a time, counted before translation, so a translated piece may be
// longer.
constexpr size_t markuppiece = 999;
constexpr int logoresolution = 150;

// The protocol logo, decoded once; empty when the build has none.
const image& protocollogo() {
    // The static lives until the program ends, so the handle a pdfprotocol takes from it stays
    // valid through bytes(). Loading is tried once only: if it fails, the later calls get that
    // same result.
    static const image logo = [] {
        image im;
        const uint8_t* data = embeddeddata("logo_protocol.png");
        if (data != nullptr) im.loadpng({data, embeddedsize("logo_protocol.png")}, "logo_protocol.png");
        return im;
    }();
    return logo;
}

// Wording for the log line only; "data CSV" differs here from the "data-csv" that reportformatname
// gives and requests are matched against.
const char* formatupper(reportformat f) {
    switch (f) {
    case reportformat::html: return "HTML";
    case reportformat::pdf: return "PDF";
    case reportformat::xls: return "XLS";
    case reportformat::csv: return "CSV";
    case reportformat::datacsv: return "data CSV";
    }
    return "";
}

// A range is logged by its first day alone. For bottles only the HTML line carries the time of day
// as well.
void logline(const devicerecord& dev, const reportrequest& rq, uint32_t ms) {
    const char* f = formatupper(rq.format);
    const char* serial = dev.serial.c_str();
    switch (rq.kind) {
    case reportkind::log:
        log_("protocol %s %s %02d.%02d.%04d %ums", f, serial, rq.day, rq.month, rq.year, ms);
        break;
    case reportkind::bottles:
        if (rq.format == reportformat::html)
            log_("protocol bottle HTML %s %02d.%02d.%04d %02d:%02d:%02d %ums", serial, rq.day, rq.month, rq.year,
                 rq.hour, rq.minute, rq.second, ms);
        else if (rq.format == reportformat::pdf)
            log_("protocol bottle PDF %s %02d.%02d.%04d %ums", serial, rq.day, rq.month, rq.year, ms);
        else
            log_("btlprotocol %s %s %02d.%02d.%04d %ums", f, serial, rq.day, rq.month, rq.year, ms);
        break;
    case reportkind::temperature:
        log_("tempprotocol %s %s %02d.%02d.%04d %ums", f, serial, rq.day, rq.month, rq.year, ms);
        break;
    case reportkind::voltage:
        log_("ubatprotocol %s %s %02d.%02d.%04d %ums", f, serial, rq.day, rq.month, rq.year, ms);
        break;
    case reportkind::flow:
        log_("flowprotocol %s %s %02d.%02d.%04d %ums", f, serial, rq.day, rq.month, rq.year, ms);
        break;
    }
}

}  // namespace

// The line is taken by value because translateline changes it in place; the caller's string stays
// as it was.
std::string translated(std::string line, int language) {
    translations().translateline(line, language);
    return line;
}

std::string htmldevicetext(std::string_view text) {
    std::string s = htmlencoded(text);
    str_replace(s, "|", "||");
    return s;
}

std::string plaindevicetext(std::string_view text) {
    std::string s(text);
    str_replace(s, "|", "||");
    return s;
}

// One pass over the characters, not successive replacements: the substitutes for the angle
// brackets contain such brackets themselves and would be escaped again.
std::string markupdevicetext(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c == '<') s += "<lt>";
        else if (c == '>') s += "<gt>";
        else if (c == '|') s += "||";
        else s += c;
    }
    return s;
}

std::string dotdate(int day, int month, int year) { return strprintf("%02d.%02d.%04d", day, month, year); }

bool isrange(const reportrequest& rq) { return rq.days > 1; }

// Days without a record are left out, but the offset still counts them: with the second of three
// days missing, the offsets are 0 and 2 * secondsperday. Points thus keep their true place on the
// time axis.
std::vector<reportday> reportdays(const devicerecord& dev, const reportrequest& rq) {
    std::vector<reportday> out;
    const int32_t first = eventdaynumber(rq.year, rq.month, rq.day);
    const int days = std::clamp(rq.days, 1, maxreportdays);
    for (int i = 0; i < days; ++i) {
        // Going through day numbers carries the count over month and year ends.
        const calendardate c = datefromdaynumber(first + i);
        if (const dayrecord* d = dev.findday(c.day, c.month, c.year)) out.push_back({d, i * secondsperday});
    }
    return out;
}

// Whole days are what counts: seconds from 0 to secondsperday - 1 stay on the first day, and
// secondsperday itself is already the next.
calendardate pointdate(const reportrequest& rq, int32_t seconds) {
    return datefromdaynumber(eventdaynumber(rq.year, rq.month, rq.day) + seconds / secondsperday);
}

std::string whentext(const reportrequest& rq) {
    if (!isrange(rq)) return dotdate(rq.day, rq.month, rq.year);
    // The first day counts as one of the range, hence the minus one: 7 days from 03.03.2026 end on
    // 09.03.2026. isrange has ruled out counts below 2, so only the upper limit is applied here.
    const calendardate last = pointdate(rq, (std::min(rq.days, maxreportdays) - 1) * secondsperday);
    return dotdate(rq.day, rq.month, rq.year) + " |bis| " + dotdate(last.day, last.month, last.year);
}

// Seconds are dropped, not rounded: 7559 gives 02:05 (two hours, then 359 / 60 = 5). In a range,
// secondsperday + 7559 gives the same time behind the date of the second day.
std::string pointtime(const reportrequest& rq, int32_t seconds) {
    const int32_t t = seconds % secondsperday;
    std::string hm = strprintf("%02d:%02d", t / 3600, (t % 3600) / 60);
    if (!isrange(rq)) return hm;
    const calendardate c = pointdate(rq, seconds);
    return strprintf("%02d.%02d. ", c.day, c.month) + hm;
}

// Clamped exactly as in reportdays, so that the width of the axis matches the offsets handed out
// there.
dayspan diagramspan(const reportrequest& rq) {
    return dayspan{std::clamp(rq.days, 1, maxreportdays), rq.day, rq.month, rq.year};
}

// language_ has to be set before the body runs, because line() translates with it. The page set-up
// and the header are collected first and so precede whatever the report maker adds.
pdfprotocol::pdfprotocol(const devicerecord& dev, const reportrequest& rq, std::string_view title,
                         std::string_view when)
    : language_(rq.language) {
    line("<format=a4>");
    line("<leftborder=40>");
    line("<topborder=55>");
    line("<rightborder=40>");
    line("<bottomborder=50>");
    std::string logo;
    const image& im = protocollogo();
    // Without a logo the string stays empty and the header simply has no picture.
    if (!im.empty()) logo = strprintf("<image=%s,%d>", doc_.imagehandle(im).c_str(), logoresolution);
    const clocktime& t = rq.made;
    // The document info does not pass through line(), so the title is translated here by hand. The
    // serial is joined on afterwards and needs no doubled bars.
    doc_.setinfo(translated(std::string(title), language_) + " " + dev.serial + " " + std::string(when),
                 strprintf("D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second));
    // Title and date go in unescaped because they may hold words to translate, while serial and
    // name are escaped as device text. The string_views are printed with an explicit length, as
    // they need not end in a null byte.
    line(strprintf("<font=courier,10><header><line=40,50,565,50><x=440><y=5>%s<br><y=30><font=courier,9><y=23><b>%.*s</b> "
                   "|Gerät| %s \"%s\" |vom| %.*s,<br>|ausgegeben| %02d.%02d.%04d %02d:%02d:%02d <y=800>"
                   "<line=40,800,565,800><y=802> <font=courier,8><x=470>|Seite| ###PAGE###/###PAGES###</header>",
                   logo.c_str(), static_cast<int>(title.size()), title.data(), markupdevicetext(dev.serial).c_str(),
                   markupdevicetext(dev.name).c_str(), static_cast<int>(when.size()), when.data(), t.day, t.month,
                   t.year, t.hour, t.minute, t.second));
}

// The loop body runs at least once, so an empty line still adds its newline. 2000 bytes are taken
// as 999, 999 and 2, each piece translated by itself and followed by a newline; exactly 999 bytes
// make one piece.
void pdfprotocol::line(std::string_view markup) {
    do {
        markup_ += translated(std::string(markup.substr(0, markuppiece)), language_);
        markup_ += '\n';
        markup = markup.size() > markuppiece ? markup.substr(markuppiece) : std::string_view();
    } while (!markup.empty());
}

// The collected markup reaches doc_ only here, in one go, so lines added after this call are not
// in the bytes returned.
std::string pdfprotocol::bytes() {
    doc_.feed(markup_);
    const std::vector<uint8_t> pdf = doc_.takeresult();
    return std::string(pdf.begin(), pdf.end());
}

std::string tablebytes(const celltable& table, const reportrequest& rq) {
    if (rq.format == reportformat::xls) {  // CSV and the data CSV alike otherwise
        const std::vector<uint8_t> xls = table.write_xls(rq.made.now);
        return std::string(xls.begin(), xls.end());
    }
    // The separator belongs to the table and the caller's table is const, so it is set on a copy.
    celltable t = table;
    t.separator = rq.semicolon ? ';' : ',';
    return t.write_csv();
}

// A log of 7 days from 03.03.2026, made on 09.03.2026 at 14:15:00, gets protocol_, the serial,
// then _03_03_2026_to_09_03_2026_09032026141500 and the extension. The time of making tells
// repeated reports of the same days apart, down to the second.
std::string reportfilename(const devicerecord& dev, const reportrequest& rq) {
    const char* prefix = "protocol_";
    switch (rq.kind) {
    // Both CSV forms end in csv, so for logs the prefix is what separates the data CSV from the
    // table.
    case reportkind::log: prefix = rq.format == reportformat::datacsv ? "logdata_" : prefix; break;
    case reportkind::bottles: prefix = rq.format == reportformat::pdf ? "protocol_btl_" : "btlprotocol_"; break;
    case reportkind::temperature: prefix = "tempprotocol_"; break;
    case reportkind::voltage: prefix = "ubatprotocol_"; break;
    case reportkind::flow: prefix = "flowprotocol_"; break;
    }
    const clocktime& t = rq.made;
    std::string days = strprintf("%02d_%02d_%04d", rq.day, rq.month, rq.year);
    // Bottle reports are named by a single day even if the request spans more; shownspan keeps to
    // the same rule.
    if (isrange(rq) && rq.kind != reportkind::bottles) {
        const calendardate last = pointdate(rq, (std::min(rq.days, maxreportdays) - 1) * secondsperday);
        appendf(days, "_to_%02d_%02d_%04d", last.day, last.month, last.year);
    }
    return strprintf("%s%s_%s_%02d%02d%04d%02d%02d%02d.%s", prefix, serialforfolder(dev.serial).c_str(), days.c_str(),
                     t.day, t.month, t.year, t.hour, t.minute, t.second, reportformatextension(rq.format));
}

// A kind outside the switch would leave an empty result that still gets a name and a log line, so
// a new kind needs its case here as well as in the naming functions.
reportresult makereport(const devicerecord& dev, const reportrequest& rq) {
    const uint32_t start = msnow();
    reportmade made;
    switch (rq.kind) {
    case reportkind::log: made = logreport(dev, rq); break;
    case reportkind::bottles: made = bottlereport(dev, rq); break;
    case reportkind::temperature: made = temperaturereport(dev, rq); break;
    case reportkind::voltage: made = voltagereport(dev, rq); break;
    case reportkind::flow: made = flowreport(dev, rq); break;
    }
    reportresult& r = made.result;
    r.filename = reportfilename(dev, rq);
    // Taken before the log line is written, because that line prints it.
    r.ms = msnow() - start;
    if (made.logged) logline(dev, rq, r.ms);
    // r refers to a member of the local made, so a plain return would copy the text and the
    // picture; the move avoids that.
    return std::move(r);
}

namespace {

// The day, or the range's first and last day, as the page's language writes dates.
std::string shownspan(const reportrequest& rq) {
    std::string when = showndate(rq.day, rq.month, rq.year, rq.language);
    if (isrange(rq) && rq.kind != reportkind::bottles) {
        const calendardate last = pointdate(rq, (std::min(rq.days, maxreportdays) - 1) * secondsperday);
        when += " |bis| " + showndate(last.day, last.month, last.year, rq.language);
    }
    return when;
}

}  // namespace

// Returns HTML with the bar-marked words still in it, for the caller to translate. The log heading
// runs on in one line, while the other kinds break before the time of making.
std::string reportheading(std::string_view serial, std::string_view name, const reportrequest& rq) {
    const char* title = "|Logdaten Gerät|";
    const char* gap = " ";
    switch (rq.kind) {
    case reportkind::log: break;
    case reportkind::bottles: title = "|Flaschenspeicher Gerät|"; gap = "<br>"; break;
    case reportkind::temperature: title = "|Temperaturdaten Gerät|"; gap = "<br>"; break;
    case reportkind::flow: title = "|Durchfluss Gerät|"; gap = "<br>"; break;
    case reportkind::voltage: title = "|Betriebsspannung Gerät|"; gap = "<br>"; break;
    }
    std::string when = shownspan(rq);
    // Bottle registers are shown as of a moment, not for a whole day, so the time of day belongs
    // to the date.
    if (rq.kind == reportkind::bottles) appendf(when, " %02d:%02d:%02d", rq.hour, rq.minute, rq.second);
    const clocktime& t = rq.made;
    return strprintf("%s %s \"%s\" |vom| %s,%s|ausgegeben| %s %02d:%02d:%02d:", title, htmldevicetext(serial).c_str(),
                     htmldevicetext(name).c_str(), when.c_str(), gap,
                     showndate(t.day, t.month, t.year, rq.language).c_str(), t.hour, t.minute, t.second);
}

// Shorter than the heading, for a browser's title bar: no device name, no time of making and no
// line break, which a title element could not show as markup.
std::string reporttitle(const devicerecord& dev, const reportrequest& rq) {
    const char* title = "|Logdaten Gerät|";
    switch (rq.kind) {
    case reportkind::log: break;
    case reportkind::bottles: title = "|Flaschenspeicher Gerät|"; break;
    case reportkind::temperature: title = "|Temperaturdaten Gerät|"; break;
    case reportkind::flow: title = "|Durchfluss Gerät|"; break;
    case reportkind::voltage: title = "|Betriebsspannung Gerät|"; break;
    }
    return strprintf("%s %s %s", title, htmldevicetext(dev.serial).c_str(), shownspan(rq).c_str());
}

std::string htmldocument(const devicerecord& dev, const reportrequest& rq, const reportresult& r) {
    // A maker may return no text at all, as logreport does in HTML when no event passes the
    // filter; the page then says so instead of staying blank.
    std::string body = r.text.empty() ? std::string("|Keine Daten.|") : r.text;
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + reporttitle(dev, rq) +
                      "</title></head>\n<body style=\"font-family:Courier New,monospace;font-size:12px;\">\n<p>" +
                      reportheading(dev.serial, dev.name, rq) + "</p>\n";
    // The picture is embedded as a data URL, so the page needs no second file. If no URL can be
    // made, the page goes out without it.
    if (!r.picture.empty())
        if (const auto url = r.picture.dataurl()) out += "<p><img alt=\"diagram\" src=\"" + *url + "\"></p>\n";
    out += body + "\n</body></html>\n";
    // Translation comes last so that one pass covers title, heading and body together; the parts
    // joined above must still be untranslated.
    translations().translatereply(out, rq.language);
    return out;
}

// The match is exact, including case; an unknown or empty name gives nullopt, which the caller has
// to handle.
std::optional<reportkind> reportkindnamed(std::string_view name) {
    // A new report kind must be entered here too, with the array size raised; the compiler does
    // not notice a missing entry.
    static constexpr std::array<std::pair<std::string_view, reportkind>, 5> kinds = {{
        {"log", reportkind::log},
        {"bottles", reportkind::bottles},
        {"temperature", reportkind::temperature},
        {"flow", reportkind::flow},
        {"voltage", reportkind::voltage},
    }};
    for (const auto& [n, k] : kinds)
        if (n == name) return k;
    return std::nullopt;
}

// Compares with reportformatname instead of keeping a second table, so both directions use the
// same spelling. A new format still has to join this list to be found.
std::optional<reportformat> reportformatnamed(std::string_view name) {
    for (reportformat f :
         {reportformat::html, reportformat::pdf, reportformat::xls, reportformat::csv, reportformat::datacsv})
        if (reportformatname(f) == name) return f;
    return std::nullopt;
}

// These spellings are what reportformatnamed accepts and, apart from the data CSV, also the file
// extensions; changing one changes both.
const char* reportformatname(reportformat f) {
    switch (f) {
    case reportformat::html: return "html";
    case reportformat::pdf: return "pdf";
    case reportformat::xls: return "xls";
    case reportformat::csv: return "csv";
    case reportformat::datacsv: return "data-csv";
    }
    return "";
}

const char* reportformatextension(reportformat f) {
    return f == reportformat::datacsv ? "csv" : reportformatname(f);
}

}  // namespace velt
