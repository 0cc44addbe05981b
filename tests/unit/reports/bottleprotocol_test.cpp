/*
 * Checks the bottle report from its two sources: a set stored in the device record, picked by the
 * time in the request, and the current table, built from the registers when current is set. Both
 * go through makereport(), and the tests look for fragments of the HTML and CSV text. Device and
 * request start from the shared fixture, and each test fills in just what it depends on.
 */
#include <gtest/gtest.h>

#include "devicedata/eventdate.h"
#include "reportfixture.h"
#include "reports/reports.h"

namespace velt {
namespace {

using testing::devicewith;
using testing::request;

devicerecord withstoredset() {
    devicerecord dev = devicewith({});
    bottleentry set;
    set.day = 9, set.month = 3, set.year = 2026, set.hour = 20, set.minute = 0, set.second = 10;
    set.count = 3;
    // Comes out in the CSV as 1;2;2;09.03.2026;07:31;90;190: bottle number, the first two fields,
    // date, time, the last field as duration and the third as volume.
    set.bottles[0] = {2, 2, 190, 9, 3, 7, 31, 2026, 0, 90};
    set.bottles[1] = {2, 1, 180, 9, 3, 10, 31, 2026, 0, 0};   // duration 0: not shown
    set.bottles[2] = {2, 2, 200, 32, 3, 13, 31, 2026, 0, 90};  // day 32: not shown
    dev.bottles.push_back(set);
    return dev;
}

reportrequest setrequest(reportformat f) {
    reportrequest rq = request(reportkind::bottles, f);
    // Must equal the time of the stored set, 20:00:10; a request for second 11 finds no set and
    // gives an empty text.
    rq.hour = 20, rq.minute = 0, rq.second = 10;
    return rq;
}

TEST(bottleprotocol, storedsetshowsvalidbottlesonly) {
    devicerecord dev = withstoredset();
    const reportresult r = makereport(dev, setrequest(reportformat::html));
    EXPECT_EQ(r.shown, 1);
    EXPECT_NE(r.text.find("<td >09.03.2026 07:31</td><td align=\"right\">90</td>"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("|Menge [ml]|"), std::string::npos);  // no volume option
    reportrequest other = setrequest(reportformat::html);
    other.second = 11;
    EXPECT_EQ(makereport(dev, other).text, "");

    // The value 2 in this register brings in the volume column, which the report above leaves out.
    dev.regs[regvariant] = 2;
    const reportresult withvolume = makereport(dev, setrequest(reportformat::csv));
    EXPECT_NE(withvolume.text.find("\"Menge [ml]\""), std::string::npos) << withvolume.text;
    EXPECT_NE(withvolume.text.find("1;2;2;09.03.2026;07:31;90;190"), std::string::npos) << withvolume.text;
    EXPECT_TRUE(withvolume.filename.starts_with("btlprotocol_SK4_1_09_03_2026_"));
    EXPECT_TRUE(makereport(dev, setrequest(reportformat::pdf)).filename.starts_with("protocol_btl_SK4_1_09_03_2026_"));
}

TEST(bottleprotocol, currenttablefromregisters) {
    devicerecord dev = devicewith({});
    dev.regs[9751] = 4, dev.regs[9752] = 3, dev.regs[9753] = 250;  // bottle 1, started, duration 12
    const uint32_t start = minutestamp(2026, 3, 9, 6, 5);
    // The start time is a 32-bit minute count over two registers, low word first.
    dev.regs[9530] = static_cast<uint16_t>(start & 0xFFFF);
    dev.regs[9531] = static_cast<uint16_t>(start >> 16);
    dev.regs[9950] = 12;
    // Each bottle has four registers from 9751 on, so bottle 3 begins at 9751 + 4 * 2 = 9759.
    // Bottle 2 is left alone and gets no row, hence 2 shown.
    dev.regs[9751 + 4 * 2] = 4;  // bottle 3: requested, neither start nor duration yet
    reportrequest rq = request(reportkind::bottles, reportformat::html);
    rq.current = true;
    const reportresult r = makereport(dev, rq);
    EXPECT_EQ(r.shown, 2);
    EXPECT_NE(r.text.find("<td >09.03.2026 06:05</td><td align=\"right\">12</td>"), std::string::npos) << r.text;
    // Missing start and duration give blank cells, not a zero date, and in CSV empty fields.
    EXPECT_NE(r.text.find("<td align=\"right\">3</td><td align=\"right\">4</td><td align=\"right\">0</td><td>&nbsp;"
                          "</td><td>&nbsp;</td>"),
              std::string::npos)
        << r.text;
    rq.format = reportformat::csv;
    const std::string csv = makereport(dev, rq).text;
    EXPECT_NE(csv.find("3;4;0;;;\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace velt
