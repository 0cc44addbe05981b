// Temperature, battery-voltage and flow protocols of one day, with their diagrams.
#include <algorithm>
#include <array>
#include <utility>

#include "devicedata/eventtext.h"
#include "foundation/text.h"
#include "reports/diagram.h"
#include "reports/reportparts.h"
#include "reports/series.h"

namespace velt {

namespace {

// Event codes that select what fillseries collects. One event can feed two series: code 20 holds
// the inside temperature in p1 and the outside one in p3, code 24 the PT1000 temperature in p1 and
// the battery voltage in p2.
constexpr int codetemperature = 20;
constexpr int codept1000 = 24;  // also the battery voltage
constexpr int codeanalogflow = 28;
constexpr int codecurrent = 33;
constexpr int codeflowatsampling = 36;
constexpr int codesample = 10;

constexpr int diagramwidth = 500;
constexpr uint32_t neutralcolour = 0x333333;
constexpr uint32_t voltagecolour = 0x880000;
constexpr char cellstyle[] = "style=\"font-face:Courier New;font-size:12px;\"";
// Opens table, row and first cell and leaves all three open. cellseparator ends the current cell
// and opens the next, so a page built from them has to close with the cell, row and table tags
// itself.
const std::string opentable = std::string("<table border=\"0\"><tr><td valign=\"top\" ") + cellstyle + ">\n";
const std::string cellseparator =
    std::string("</td><td>&nbsp;&nbsp;</td><td valign=\"top\" ") + cellstyle + ">\n";
// A format for strprintf, with the image handle as its argument. After the picture it moves the
// position back to the left margin, where the rows start.
constexpr char diagramplacement[] = "<x=250><image=%s,120,1><x=40><y=50>";

// Lines in ascending time, reversed as a whole for newest first.
std::string inorder(std::vector<std::string> lines, bool reverse) {
    // The vector is a copy, so the caller's lines keep their order.
    if (reverse) std::reverse(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

// The statistics of a series with their labels, in the order every report shows them.
std::array<std::pair<const char*, int32_t>, 3> statistics(const series& s) {
    // The values stay in hundredths, the unit of the series; decimal turns them into text at the
    // point of output.
    return {{{"|min:|", s.minimum}, {"|max:|", s.maximum}, {"|Durchschnitt:|", s.average}}};
}

// min, max and average rows of an HTML statistics table.
std::string statsrows(const series& s, const std::string& unit) {
    const std::string td = std::string("<td ") + cellstyle + ">";
    std::string out;
    for (const auto& [label, value] : statistics(s))
        out += "<tr>" + td + label + "</td>" + td + "\n" + decimal(value, true) + unit + "</td></tr>";
    return out + "\n";
}

// A table of those rows alone (voltage, flow).
std::string statstable(const series& s, const std::string& unit) {
    return "<table border=\"0\">" + statsrows(s, unit) + "</table>\n";
}

// min, max and average of a PDF beside the diagram: stacked under a heading of the series
// (each row returns to the column), or placed at fixed heights.
enum class pdfstats { stacked, placed };

// The placed form sets its own position for each row, at heights 260, 270 and 280. The stacked
// form relies on the caller having moved to x=250 first, and leaves the position there for
// whatever follows.
void pdfstatsrows(pdfprotocol& pdf, const series& s, const std::string& unit, pdfstats form) {
    constexpr int firsty = 260, rowheight = 10;
    int y = firsty;
    for (const auto& [label, value] : statistics(s)) {
        if (form == pdfstats::placed) pdf.line(strprintf("<x=250><y=%d>", y));
        pdf.line(std::string(label) + "<x=340>" + decimal(value, false) + unit +
                 (form == pdfstats::stacked ? "<br><x=250>" : ""));
        y += rowheight;
    }
}

// The singular is a text of its own, so a count of 1 needs its own branch; 0 takes the plural.
std::string recordsend(const char* words, int count, const char* gap) {
    return count == 1 ? strprintf("<b>%s</b>%s(1 |Datensatz|)", words, gap)
                      : strprintf("<b>%s</b>%s(%d |Datensätze|)", words, gap, count);
}

// Translates after the serial number, name and time are put in, so the title passes through
// translated as one text.
std::string tabletitle(const char* title, const devicerecord& dev, const reportrequest& rq) {
    return translated(strprintf("%s %s '%s' |vom| %s", title, plaindevicetext(dev.serial).c_str(),
                                plaindevicetext(dev.name).c_str(), whentext(rq).c_str()),
                      rq.language);
}

// The date and time cells of a point.
void pointcells(celltable& t, int r, const reportrequest& rq, int32_t seconds, bool withseconds) {
    // In a range the seconds run on past the first day, so the date comes from the whole value and
    // the time from the rest after full days: 90061 is one day and 3661 seconds, shown as
    // 01:01:01.
    const calendardate c = pointdate(rq, seconds);
    const int32_t tm = seconds % secondsperday;
    t.set_date(r, 0, c.day, c.month, c.year);
    t.set_time(r, 1, tm / 3600, (tm % 3600) / 60, withseconds ? tm % 60 : 0);
}

void headings(celltable& t, const reportrequest& rq) {
    t.set_text(1, 0, translated("|Datum|", rq.language));
    t.set_text(1, 1, translated("|Zeit|", rq.language));
}

// Rows of a series in ascending order from row r: date, time and value cells.
int seriesrows(celltable& t, int r, const series& s, const reportrequest& rq, const char* unittext = nullptr) {
    // Returns the row after the last one written, which lets a caller put another series below:
    // three points from row 2 give 5. An empty series returns r unchanged.
    for (size_t i = 0; i < s.count(); ++i, ++r) {
        pointcells(t, r, rq, s.times[i], true);
        t.set_hundredths(r, 2, s.values[i]);
        if (unittext != nullptr) t.set_text(r, 3, unittext);
    }
    return r;
}

void finishpdf(reportresult& r, pdfprotocol& pdf) { r.text = pdf.bytes(); }

// ---- temperature ----

struct temperatureseries {
    const char* head;    // "|Innen:|"
    const char* column;  // "|Innen|"
    uint32_t colour;
    // Temperaturecurves holds pointers to these, so the structs must outlive it and stay where
    // they are. In return, a merge done in place is seen through the pointers.
    series s;
};

using temperaturecurves = std::vector<const temperatureseries*>;

// The diagram of the curves given: one curve has the scale in its colour; several share a
// neutral scale and the legend.
diagram temperaturediagram(const temperaturecurves& used, const reportrequest& rq) {
    diagram d;
    // Needs at least one curve, because the limits start from the first. They then widen to cover
    // all curves, which share one scale: 5 to 20 and -3 to 12 degrees give -3 to 20.
    int lo = used[0]->s.minimum, hi = used[0]->s.maximum;
    for (const temperatureseries* t : used) {
        lo = std::min(lo, t->s.minimum);
        hi = std::max(hi, t->s.maximum);
    }
    const uint32_t scale = used.size() == 1 ? used[0]->colour : neutralcolour;
    d.setup("°C", lo, hi, diagramwidth, 0, 0, 10, scale, diagramspan(rq));
    std::vector<std::pair<std::string, uint32_t>> names;
    for (const temperatureseries* t : used) {
        d.plot(t->s, t->colour, diagram::mode::line);
        names.emplace_back(translated(t->column, rq.language), t->colour);
    }
    d.legend(names);
    return d;
}

// The page's columns (the times, then a column per curve) and the statistics of each curve.
void temperaturehtml(std::string& o, const temperaturecurves& used, size_t rows, const reportrequest& rq) {
    o += opentable;
    std::vector<std::string> lines;
    // Runs after the merge, so the curves share their times: the first curve's times stand for
    // all, and index i means the same row in each.
    for (size_t i = 0; i < rows; ++i) lines.push_back(pointtime(rq, used[0]->s.times[i]) + "<br>\n");
    o += "<b>|Zeit:|</b><br>\n" + inorder(lines, rq.reverse) + cellseparator;
    for (const temperatureseries* t : used) {
        lines.clear();
        // A missing value still gives a line of its own; without it the values below would move up
        // against the wrong times.
        for (int32_t v : t->s.values)
            lines.push_back(v == missingvalue ? "&nbsp;<br>\n" : decimal(v, true) + " &deg;C<br>\n");
        // The separator after the last curve opens the cell that takes the statistics table.
        o += strprintf("<b>%s</b><br>\n", t->head) + inorder(lines, rq.reverse) + cellseparator;
    }
    o += "<table border=\"0\">\n";
    for (const temperatureseries* t : used)
        o += strprintf("<tr><td %s><b>%s</b></td><td>&nbsp;</td></tr>\n", cellstyle, t->head) +
             statsrows(t->s, "&deg;C");
    o += "</table>\n</td></tr></table>\n&nbsp;<br><b>|Ende der Daten.|</b>\n";
}

// The PDF's diagram, the statistics of each curve beside it and a row per point below.
void temperaturepdf(pdfprotocol& pdf, const temperaturecurves& used, size_t rows, const reportrequest& rq,
                    diagram& d) {
    // The picture has to be registered with the PDF first, as the placement refers to it by the
    // returned handle.
    if (d.haspicture()) pdf.line(strprintf(diagramplacement, pdf.imagehandle(d.picture()).c_str()));
    pdf.line("<x=250><y=260>");
    for (const temperatureseries* t : used) {
        pdf.line(strprintf("<b>%s</b><br><x=250>", t->head));
        pdfstatsrows(pdf, t->s, "°C", pdfstats::stacked);
        pdf.line("<br><x=250>");
    }
    // The statistics were written at the right, so the position goes back to the left margin
    // before the rows.
    pdf.line("<x=40><y=55>");
    // A range's rows begin with the date as well.
    static constexpr int daycolumns[] = {80, 130, 180}, rangecolumns[] = {110, 160, 210};
    // Three positions are enough, since temperaturereport passes at most three curves. Another
    // sensor would need a further entry in both lists.
    const int* columns = isrange(rq) ? rangecolumns : daycolumns;
    std::string head = "<b>|Zeit|";
    for (size_t c = 0; c < used.size(); ++c) head += strprintf("<x=%d>%s", columns[c], used[c]->column);
    pdf.line(head + "</b><br>");
    std::vector<std::string> lines;
    for (size_t i = 0; i < rows; ++i) {
        std::string l = pointtime(rq, used[0]->s.times[i]);
        // Values are set at fixed positions, so a missing one leaves a gap and the others stay
        // under their headings.
        for (size_t c = 0; c < used.size(); ++c)
            if (used[c]->s.values[i] != missingvalue)
                l += strprintf("<x=%d>", columns[c]) + decimal(used[c]->s.values[i], true) + "°C";
        lines.push_back(l + "<br>");
    }
    if (rq.reverse) std::reverse(lines.begin(), lines.end());
    for (const std::string& l : lines) pdf.line(l);
}

// The XLS or CSV table: a row per point, a column per curve.
std::string temperaturetable(const devicerecord& dev, const temperaturecurves& used, size_t rows,
                             const reportrequest& rq) {
    celltable t;
    t.set_text(0, 0, tabletitle("|Temperaturdaten Gerät|", dev, rq));
    headings(t, rq);
    for (size_t c = 0; c < used.size(); ++c)
        t.set_text(1, static_cast<int>(c) + 2, translated(used[c]->column, rq.language));
    // Rows 0 and 1 hold title and headings, so point i goes to row i + 2. The table is in
    // ascending time whatever rq.reverse says.
    for (size_t i = 0; i < rows; ++i) {
        const int row = static_cast<int>(i) + 2;
        // Merged rows stand for a minute, so the seconds are written as 0.
        pointcells(t, row, rq, used[0]->s.times[i], false);
        for (size_t c = 0; c < used.size(); ++c)
            if (used[c]->s.values[i] != missingvalue)
                t.set_hundredths(row, static_cast<int>(c) + 2, used[c]->s.values[i]);
    }
    return tablebytes(t, rq);
}

}  // namespace

// Collects a series for each sensor chosen, draws the diagram from them, then merges them to
// common rows and writes the format asked for. The order of these steps matters, as the merge
// changes the series in place.
reportmade temperaturereport(const devicerecord& dev, const reportrequest& rq) {
    reportmade made;
    reportresult& r = made.result;
    const std::vector<reportday> days = reportdays(dev, rq);
    // A sensor outside the filter gets an empty series and so drops out of the curves used. This
    // array owns the series that both pointer lists below refer to.
    std::array<temperatureseries, 3> all = {{
        {"|Innen:|", "|Innen|", 0x000088,
         (rq.filter & sensorinside) ? fillseries(days, codetemperature, seriesvalue::p1signed) : series{}},
        {"|Außen:|", "|Außen|", 0x880000,
         (rq.filter & sensoroutside) ? fillseries(days, codetemperature, seriesvalue::p3signed) : series{}},
        {"|PT1000:|", "|PT1000|", 0x008800,
         (rq.filter & sensorpt1000) ? fillseries(days, codept1000, seriesvalue::p1signed) : series{}},
    }};
    temperaturecurves used;
    for (const temperatureseries& t : all)
        if (!t.s.empty()) used.push_back(&t);
    size_t points = 0;
    // Counted before the merge, so the figure is measured values and not rows: 100 inside and 80
    // outside points count as 180, even where they share rows.
    for (const temperatureseries* t : used) points += t->s.count();

    diagram d;
    // Drawn before the merge, from the series as they were collected. Tables carry no picture, and
    // without a curve there would be no limits to scale to.
    if (!used.empty() && rq.format != reportformat::xls && rq.format != reportformat::csv)
        d = temperaturediagram(used, rq);
    // The curves on one time axis: a row per minute that any of them has a point in.
    std::vector<series*> merged;
    for (temperatureseries& t : all) merged.push_back(&t.s);
    mergeseries(merged);
    // After the merge the first curve has as many entries as there are common rows.
    const size_t rows = used.empty() ? 0 : used[0]->s.count();
    r.shown = static_cast<int>(points);

    if (rq.format == reportformat::html) {
        if (used.empty()) {
            // With nothing to show, the flag tells whether there were no days at all or just no
            // values in them.
            made.logged = days.empty();
            return made;
        }
        temperaturehtml(r.text, used, rows, rq);
        // The page's picture is handed over beside the text, while the PDF takes it in; d has no
        // further use after the move.
        r.picture = std::move(d.picture());
        return made;
    }
    if (rq.format == reportformat::pdf) {
        pdfprotocol pdf(dev, rq, "|Temperaturdaten|", whentext(rq));
        pdf.line("<font=courier,9>");
        // temperaturepdf reads the first curve, so it must not be called without one.
        if (!used.empty()) temperaturepdf(pdf, used, rows, rq, d);
        pdf.line(used.empty() ? "<b>|Keine Daten.|</b>" : "<br><b>|Ende des Protokolls.|</b>");
        finishpdf(r, pdf);
        return made;
    }
    // Without curves this still gives a table, with the title and the date and time headings.
    r.text = temperaturetable(dev, used, rows, rq);
    return made;
}

// Works like the temperature report with a single series, so there is nothing to merge and the
// rows keep their seconds in the table.
reportmade voltagereport(const devicerecord& dev, const reportrequest& rq) {
    reportmade made;
    reportresult& r = made.result;
    const std::vector<reportday> days = reportdays(dev, rq);
    const series s = fillseries(days, codept1000, seriesvalue::p2);
    r.shown = static_cast<int>(s.count());
    diagram d;
    // An empty series has no limits for the scale, so the diagram stays unset; the PDF branch
    // tests haspicture before placing it.
    if (!s.empty() && rq.format != reportformat::xls && rq.format != reportformat::csv) {
        d.setup("V", s.minimum, s.maximum, diagramwidth, 0, 0, 10, voltagecolour, diagramspan(rq));
        d.plot(s, voltagecolour, diagram::mode::line);
        d.legend({{translated("|Betriebsspannung|", rq.language), voltagecolour}});
    }
    // HTML and PDF share this row and differ in the gap before the unit: a space in HTML, nothing
    // in the PDF.
    auto row = [&](size_t i, const char* gap) {
        return pointtime(rq, s.times[i]) + " " + decimal(s.values[i], true) + gap + "V<br>";
    };

    if (rq.format == reportformat::html) {
        if (s.empty()) {
            made.logged = days.empty();
            return made;
        }
        std::vector<std::string> lines;
        for (size_t i = 0; i < s.count(); ++i) lines.push_back(row(i, " ") + "\n");
        r.text = opentable + inorder(lines, rq.reverse) + cellseparator + statstable(s, "V") +
                 "</td></tr></table>\n&nbsp;<br>\n" + recordsend("|Ende der Daten.|", r.shown, " ") + "\n";
        r.picture = std::move(d.picture());
        return made;
    }

    if (rq.format == reportformat::pdf) {
        pdfprotocol pdf(dev, rq, "|Betriebsspannung|", whentext(rq));
        pdf.line("<font=courier,10>");
        if (!s.empty()) {
            if (d.haspicture()) pdf.line(strprintf(diagramplacement, pdf.imagehandle(d.picture()).c_str()));
            // The placed rows leave the position at the right, hence the return to the left margin
            // on the next line.
            pdfstatsrows(pdf, s, "V", pdfstats::placed);
            pdf.line("<x=40><y=50>");
            std::vector<std::string> lines;
            for (size_t i = 0; i < s.count(); ++i) lines.push_back(row(i, ""));
            // The PDF is fed line by line, so the vector is reversed here and not joined by
            // inorder.
            if (rq.reverse) std::reverse(lines.begin(), lines.end());
            for (const std::string& l : lines) pdf.line(l);
            pdf.line("<br>");
            pdf.line(recordsend("|Ende des Protokolls.|", r.shown, "<br>"));
        } else {
            pdf.line("<b>|Keine Daten.|</b>");
        }
        finishpdf(r, pdf);
        return made;
    }

    celltable t;
    t.set_text(0, 0, tabletitle("|Betriebsspannung Gerät|", dev, rq));
    headings(t, rq);
    t.set_text(1, 2, translated("|Spannung [V]|", rq.language));
    seriesrows(t, 2, s, rq);
    r.text = tablebytes(t, rq);
    return made;
}

namespace {

// Flow over the day as a line; at each sampling a bar of the flow, with dots of the current
// and the sample volume on scales of their own. Each scale is in the colour of what it measures.
void drawflow(diagram& d, const series& a, const series& p, const series& current, const series& volumes,
              const char* unit, const reportrequest& rq) {
    const int language = rq.language;
    // Returning before setup leaves the diagram without content; flowreport goes on and asks
    // haspicture before placing it in a PDF.
    if (a.empty() && p.empty()) return;
    // Line and bars share one flow scale, so its top is the larger of the two maxima. If that is
    // zero or below, there is no height to draw against.
    int top = a.empty() ? p.maximum : a.maximum;
    if (!p.empty() && p.maximum > top) top = p.maximum;
    if (top <= 0) return;
    constexpr uint32_t flowcolour = 0x0000aa, barcolour = 0x7f8fe6, currentcolour = 0x00aa00,
                       volumecolour = 0xdd7700;
    std::vector<std::pair<std::string, uint32_t>> names;
    // With samplings the main scale is labelled for the current, and the flow unit gets an axis
    // label of its own. Without them the flow is the sole quantity and takes the main scale.
    if (!p.empty()) {
        d.setup("mA", 0, top, diagramwidth, 30, 20, 34, currentcolour, diagramspan(rq));
        d.labelaxis(unit, 446, flowcolour);
        d.plot(p, barcolour, diagram::mode::bars);
    } else {
        d.setup(unit, 0, top, diagramwidth, 0, 0, 10, flowcolour, diagramspan(rq));
    }
    if (!a.empty()) {
        d.plot(a, flowcolour, diagram::mode::line);
        names.emplace_back(translated("|Durchfluss|", language), flowcolour);
    }
    if (!p.empty()) {
        names.emplace_back(translated("|bei Probenahme|", language), barcolour);
        // The current is drawn against a fixed full scale, so its dots compare between days
        // whatever the flow's top is.
        constexpr int fullscalecurrent = 2000;  // 20.00 mA at the top
        d.plotdots(current, fullscalecurrent, currentcolour);
        names.emplace_back(translated("|Strom|", language), currentcolour);
        // Rounds up to a full hundred and adds one more: 200 gives 300, 250 gives 400. A maximum
        // of 0 gives 100, so the scale does not become zero.
        const int scale = (volumes.maximum + 199) / 100 * 100;
        d.plotdots(volumes, scale, volumecolour);
        d.labelscale(scale, "ml", 0, volumecolour);
        names.emplace_back(translated("|Probenmenge|", language), volumecolour);
    }
    d.legend(names);
}

}  // namespace

// Handles two independent flow series, the continuous one and the one taken at samplings. Either
// may be empty, and each format writes the parts that exist.
reportmade flowreport(const devicerecord& dev, const reportrequest& rq) {
    reportmade made;
    reportresult& r = made.result;
    const std::vector<reportday> days = reportdays(dev, rq);
    const char* unit = flowunitname(dev);
    const series a = fillanalogflow(dev, days);
    const series p = fillseries(days, codeflowatsampling, seriesvalue::flowatsampling);
    const bool files = rq.format == reportformat::xls || rq.format == reportformat::csv;
    // The current and the volumes belong to the samplings: without those they are not shown.
    const series current = p.empty() ? series{} : fillseries(days, codecurrent, seriesvalue::p1, true);
    const series volumes = p.empty() ? series{} : fillseries(days, codesample, seriesvalue::p2);
    // Counts flow values alone; current and volumes accompany the samplings and would count them
    // again.
    r.shown = static_cast<int>(a.count() + p.count());
    diagram d;
    if (!files) drawflow(d, a, p, current, volumes, unit, rq);
    // Starts with a space so that it can follow a number directly.
    const std::string u = std::string(" ") + unit;
    auto rows = [&](const series& s, bool reverse) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < s.count(); ++i) lines.push_back(pointtime(rq, s.times[i]) + " " + decimal(s.values[i], true) + u + "<br>\n");
        return inorder(lines, reverse);
    };

    if (rq.format == reportformat::html) {
        if (a.empty() && p.empty()) {
            made.logged = days.empty();
            return made;
        }
        std::string& o = r.text;
        o += opentable;
        if (!a.empty()) o += rows(a, rq.reverse) + cellseparator + statstable(a, u);
        if (!p.empty()) {
            // Closes the row of the continuous flow and starts another for the samplings. If there
            // was no continuous flow, the cell opened at the start stays blank above it.
            o += std::string("</td></tr>\n<tr><td valign=\"top\" ") + cellstyle + ">\n";
            // The heading is needed to tell the two lists apart, so it is left out when the
            // samplings stand alone.
            if (!a.empty()) o += "|Werte bei Probenahme:|<br>\n";
            o += rows(p, rq.reverse) + cellseparator + statstable(p, u);
        }
        o += "</td></tr></table>\n&nbsp;<br>\n" + recordsend("|Ende der Daten.|", r.shown, " ") + "\n";
        r.picture = std::move(d.picture());
        return made;
    }

    if (rq.format == reportformat::pdf) {
        pdfprotocol pdf(dev, rq, "|Durchfluss|", whentext(rq));
        pdf.line("<font=courier,10>");
        if (d.haspicture()) pdf.line(strprintf(diagramplacement, pdf.imagehandle(d.picture()).c_str()));
        // The heights are fixed, so a second set for the samplings would land on the same spot;
        // the continuous flow alone is shown here.
        if (!a.empty()) pdfstatsrows(pdf, a, u, pdfstats::placed);
        pdf.line("<x=40><y=50>");
        // Oldest first whatever the sort order.
        auto pdfrows = [&](const series& s) {
            for (size_t i = 0; i < s.count(); ++i) pdf.line(pointtime(rq, s.times[i]) + " " + decimal(s.values[i], true) + u + "<br>");
        };
        pdfrows(a);
        if (!p.empty()) {
            if (!a.empty()) pdf.line("<br>|Werte bei Probenahme:|<br>");
            pdfrows(p);
        }
        if (r.shown > 0) {
            pdf.line("<br>");
            pdf.line(recordsend("|Ende des Protokolls.|", r.shown, "<br>"));
        } else {
            pdf.line("<b>|Keine Daten.|</b>");
        }
        finishpdf(r, pdf);
        return made;
    }

    celltable t;
    t.set_text(0, 0, tabletitle("|Durchfluss Gerät|", dev, rq));
    headings(t, rq);
    t.set_text(1, 2, translated(strprintf("|Durchfluss [%s]|", unit), rq.language));
    // The series stand below one another with a blank row between. Three flow points fill rows 2
    // to 4, the call returns 5, and the samplings start at 6; with no flow points they start at 2.
    int row = seriesrows(t, 2, a, rq);
    if (!a.empty()) ++row;
    if (!p.empty()) {
        row = seriesrows(t, row, p, rq) + 1;
        // The column heading names the flow unit, so the current and volume rows bring their own
        // unit in a fourth column.
        row = seriesrows(t, row, current, rq, "mA") + 1;
        series ml = volumes;
        // Volumes are whole millilitres while the cells take hundredths: 250 becomes 25000 and is
        // shown as 250 ml. This is done on a copy, as the series itself is const.
        for (int32_t& v : ml.values) v *= 100;
        seriesrows(t, row, ml, rq, "ml");
    }
    r.text = tablebytes(t, rq);
    return made;
}

}  // namespace velt
