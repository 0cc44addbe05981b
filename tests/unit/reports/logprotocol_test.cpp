/*
 * Runs the event log report end to end: each test builds a device record in memory, has makereport
 * turn it into one format and then looks at the returned text, the number of shown events or the
 * file name. Tests change a single setting of the record or request between calls, so a different
 * result can be traced to that setting. Labels are compared with the bars still around them, as in
 * |Start|. The heading comes from reportheading and is tested apart from the report body.
 */
#include <gtest/gtest.h>

#include "documents/celltable.h"
#include "reportfixture.h"
#include "reports/reports.h"

namespace velt {
namespace {

using testing::devicewith;
using testing::request;

// The search resumes one character after each hit, so overlapping matches count too: "aaa" holds
// "aa" twice.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(logprotocol, endlinebycount) {
    // A null ending stands for a report with no text at all. One event takes the singular noun,
    // two the plural.
    const std::tuple<int, const char*> cases[] = {
        {0, nullptr},
        {1, "<b>|Ende der Daten.|</b> (1 |Datensatz|)\n"},
        {2, "<b>|Ende der Daten.|</b> (2 |Datensätze|)\n"},
    };
    for (const auto& [events, end] : cases) {
        devicerecord dev = devicewith({});
        // The day exists even for zero events, because devicewith creates it before it adds any,
        // so findday has a record to return.
        for (int i = 0; i < events; ++i) dev.findday(9, 3, 2026)->entries.push_back({6, 8, i, 0, 0, 0, 0, 0});
        const reportresult r = makereport(dev, request(reportkind::log, reportformat::html));
        EXPECT_EQ(r.shown, events);
        if (end == nullptr) {
            EXPECT_EQ(r.text, "");
        } else {
            EXPECT_TRUE(r.text.ends_with(std::string("&nbsp;<br>\n") + end)) << r.text;
        }
    }
}

TEST(logprotocol, filtersbykind) {
    devicerecord dev = devicewith({{2, 6, 0, 0, 1},   // program start
                                   {1, 6, 5, 0, 2},   // error
                                   {1, 6, 6, 0, 0},   // error code 0: never shown
                                   {6, 7, 0, 0},      // system start
                                   {33, 7, 5, 0, 980}, // analog value: program entry only with volume option
                                   {3, 8, 0, 0, 1}});
    // Bit 1 shows the program start and end, bit 2 the start alone, bit 4 the error with a nonzero
    // code and bit 8 the system start. All bits together give 4 and not 5, because the start falls
    // under two bits but counts once.
    const std::tuple<int, int> cases[] = {{1, 2}, {2, 1}, {4, 1}, {8, 1}, {15, 4}, {0, 0}};
    for (const auto& [mask, shown] : cases)
        EXPECT_EQ(makereport(dev, request(reportkind::log, reportformat::html, mask)).shown, shown) << mask;
    // With this variant the analog value counts as a program entry as well, so mask 1 goes from 2
    // events to 3.
    dev.regs[regvariant] = 2;
    EXPECT_EQ(makereport(dev, request(reportkind::log, reportformat::html, 1)).shown, 3);
}

TEST(logprotocol, newestfirstinhtmlandtables) {
    devicerecord dev = devicewith({{6, 7, 0, 1}, {23, 9, 30, 2}});
    for (reportformat f : {reportformat::html, reportformat::csv}) {
        reportrequest rq = request(reportkind::log, f);
        const std::string oldest = makereport(dev, rq).text;
        rq.reverse = true;
        const std::string newest = makereport(dev, rq).text;
        EXPECT_LT(oldest.find("07:00:01"), oldest.find("09:30:02"));
        EXPECT_GT(newest.find("07:00:01"), newest.find("09:30:02"));
    }
}

TEST(logprotocol, csvseparatorsandcells) {
    devicerecord dev = devicewith({{2, 6, 1, 19, 3}});
    reportrequest rq = request(reportkind::log, reportformat::csv);
    // The switch changes only the separator: date and time stay bare and the text cell keeps its
    // double quotes.
    for (const auto& [semicolon, sep] : {std::pair{true, ';'}, std::pair{false, ','}}) {
        rq.semicolon = semicolon;
        const reportresult r = makereport(dev, rq);
        // The dash of the serial SK4-1 becomes an underscore. The comparison stops after the date,
        // 25 characters in.
        EXPECT_EQ(r.filename.substr(0, 25), "protocol_SK4_1_09_03_2026");
        EXPECT_TRUE(r.filename.ends_with(".csv"));
        EXPECT_NE(r.text.find(std::string("09.03.2026") + sep + "06:01:19" + sep + "\"Programm 3 Start\""),
                  std::string::npos)
            << r.text;
    }
}

// A program start with its stored parameters: mode 2 (sample after a volume) and a set end.
devicerecord startwithparameters() {
    devicerecord dev = devicewith({{2, 6, 1, 19, 4}, {3, 20, 0, 0, 4}});
    dev.regs[regflowunit] = 2;  // litres
    // Second 22 is three later than the start event's 19, which is near enough to belong to it.
    progstartentry p;
    p.day = 9, p.month = 3, p.year = 2026, p.hour = 6, p.minute = 1, p.second = 22, p.program = 4;
    p.registers[10] = 2;
    // These two registers form the volume, low part first: 44 + 1 * 256 = 300, the "300 l" of the
    // settings block.
    p.registers[88] = 44;
    p.registers[89] = 1;
    // Marks the end as set; the five registers after it hold 31.12.2026 23:59.
    p.registers[26] = 1;
    p.registers[27] = 31, p.registers[28] = 12, p.registers[29] = 2026, p.registers[30] = 23, p.registers[31] = 59;
    progstartentry other = p;
    other.program = 5;  // another program at the same moment
    dev.progstarts = {other, p};
    return dev;
}

TEST(logprotocol, settingsblockafteraprogramstart) {
    devicerecord dev = startwithparameters();
    const std::string html = makereport(dev, request(reportkind::log, reportformat::html)).text;
    // Two stored entries share the moment, yet only the one for program 4 may produce a table.
    EXPECT_EQ(count(html, "<table border=\"0\" style=\"display:block;font-size:12px;\">"), 1u);
    EXPECT_NE(html.find("|Probe nach|:</td><td>&nbsp;</td><td>300 l</td></tr>\n"), std::string::npos) << html;
    EXPECT_EQ(count(html, "|Programmende|"), 1u);  // in place of the runs, not again
    EXPECT_EQ(html.find("|Programmdurchläufe|"), std::string::npos);
    EXPECT_NE(html.find("<b>|Einstellungen|</b></td><td>&nbsp;</td><td>&nbsp;</td>"), std::string::npos);
    // The block has to stand between the line of its own start and the line of the later end
    // event.
    EXPECT_LT(html.find("|Start|"), html.find("<table"));
    EXPECT_GT(html.find("|Ende|"), html.find("</table>"));

    // Start parameters alone still show the start and its block.
    const reportresult only = makereport(dev, request(reportkind::log, reportformat::html, 2));
    // The end event does not fall under bit 2, so the start is the one event left.
    EXPECT_EQ(only.shown, 1);
    EXPECT_NE(only.text.find("300 l"), std::string::npos);
    // Without the start-parameter bit there is no block.
    EXPECT_EQ(makereport(dev, request(reportkind::log, reportformat::html, 1)).text.find("<table"), std::string::npos);
    // Seconds five apart are another start.
    dev.progstarts[1].second = 24;
    // The other entry is still only three seconds away, but it belongs to program 5 and so gives
    // no block either.
    EXPECT_EQ(makereport(dev, request(reportkind::log, reportformat::html)).text.find("<table"), std::string::npos);
}

TEST(logprotocol, spreadsheetholdseventswithouttimeprefix) {
    devicerecord dev = startwithparameters();
    const reportresult r = makereport(dev, request(reportkind::log, reportformat::xls));
    // Start and end count; the stored parameters add nothing to the number.
    EXPECT_EQ(r.shown, 2);
    EXPECT_TRUE(r.filename.ends_with(".xls"));
    EXPECT_EQ(r.text.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));  // compound file
    const reportresult none = makereport(dev, [] {
        reportrequest rq = request(reportkind::log, reportformat::csv);
        // The record holds events on the 9th only.
        rq.day = 10;
        return rq;
    }());
    EXPECT_EQ(none.shown, 0);
    EXPECT_EQ(count(none.text, "\n"), 2u);  // the two heading rows only
}

TEST(logprotocol, devicetextsareescapedinheadings) {
    devicerecord dev = devicewith({{6, 7, 0, 0}});
    // Besides markup the name holds a bar, the character that encloses labels in report text; it
    // must come out doubled.
    dev.name = "<script>a|b</script>";
    const std::string head = reportheading(dev.serial, dev.name, request(reportkind::log, reportformat::html));
    EXPECT_EQ(head.find("<script>"), std::string::npos);
    EXPECT_NE(head.find("&lt;script&gt;a||b&lt;/script&gt;"), std::string::npos) << head;
}

}  // namespace
}  // namespace velt
