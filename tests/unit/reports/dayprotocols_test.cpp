/*
 * Checks the one-day reports for temperature, voltage and flow. Each test builds a device from a
 * few log records, giving type, hour, minute, second and raw values, and compares pieces of the
 * text from makereport(). Raw temperatures, voltages and currents are hundredths, so 1234 reads
 * 12.34. HTML results may carry a diagram beside the text, while the CSV result checked for one
 * has none.
 */
#include <gtest/gtest.h>

#include "reportfixture.h"
#include "reports/reports.h"

namespace velt {
namespace {

using testing::devicewith;
using testing::request;

// Readings are 16-bit and signed: 65486 - 65536 = -50, shown as -0.50. The two inside readings
// fall in the same minute and share one row, which shows the later one, yet the average counts
// both: (3.00 - 0.50) / 2 = 1.25.
TEST(temperatureprotocol, mergedrowsandsignedvalues) {
    // Inside at 10:00:10 and 10:00:50 (-0.50), PT1000 at 10:01:30.
    devicerecord dev = devicewith({{20, 10, 0, 10, 300}, {20, 10, 0, 50, 65486}, {24, 10, 1, 30, 1234, 1300}});
    const reportresult html = makereport(dev, request(reportkind::temperature, reportformat::html, allsensors));
    EXPECT_NE(html.text.find("<b>|Zeit:|</b><br>\n10:00<br>\n10:01<br>\n"), std::string::npos) << html.text;
    // Each sensor is a column of its own with one line per time, so a missing value needs the
    // &nbsp; line to keep the later values beside their times.
    EXPECT_NE(html.text.find("<b>|Innen:|</b><br>\n-0.50 &deg;C<br>\n&nbsp;<br>\n"), std::string::npos);
    EXPECT_NE(html.text.find("<b>|PT1000:|</b><br>\n&nbsp;<br>\n12.34 &deg;C<br>\n"), std::string::npos);
    EXPECT_EQ(html.text.find("|Außen:|"), std::string::npos);  // no outside values that day
    EXPECT_NE(html.text.find("\n 1.25&deg;C"), std::string::npos);  // the average of both inside values
    ASSERT_FALSE(html.picture.empty());
    EXPECT_EQ(html.picture.width, 500);

    const reportresult csv = makereport(dev, request(reportkind::temperature, reportformat::csv, allsensors));
    EXPECT_NE(csv.text.find("\"Datum\";\"Zeit\";\"Innen\";\"PT1000\""), std::string::npos) << csv.text;
    // CSV times are cut to the minute, so the reading of 10:00:50 stands at 10:00:00.
    EXPECT_NE(csv.text.find("09.03.2026;10:00:00;-0.50;\n"), std::string::npos) << csv.text;
    EXPECT_NE(csv.text.find("09.03.2026;10:01:00;;12.34"), std::string::npos) << csv.text;
    EXPECT_TRUE(csv.picture.empty());  // tables draw no diagram
}

TEST(temperatureprotocol, outsideonly) {
    devicerecord dev = devicewith({{20, 8, 0, 0, 300, 0, 0}, {20, 9, 0, 0, 310, 0, 450}});
    const reportresult csv = makereport(dev, request(reportkind::temperature, reportformat::csv, sensoroutside));
    // The 09:00 row follows the header directly: the 08:00 record has 0 as its outside value and
    // gives no row.
    EXPECT_NE(csv.text.find("\"Datum\";\"Zeit\";\"Außen\"\n09.03.2026;09:00:00;4.50\n"), std::string::npos)
        << csv.text;
    // A day without values of the chosen sensors: no fragment, no picture.
    const reportresult none = makereport(dev, request(reportkind::temperature, reportformat::html, sensorpt1000));
    EXPECT_EQ(none.text, "");
    EXPECT_TRUE(none.picture.empty());
}

TEST(voltageprotocol, rowsstatsandorder) {
    devicerecord dev = devicewith({{24, 1, 0, 0, 0, 1210}, {24, 2, 0, 0, 0, 1190}});
    reportrequest rq = request(reportkind::voltage, reportformat::html);
    // Puts the latest reading first, so 02:00 comes before 01:00.
    rq.reverse = true;
    const reportresult r = makereport(dev, rq);
    EXPECT_LT(r.text.find("02:00 11.90 V<br>"), r.text.find("01:00 12.10 V<br>"));
    EXPECT_NE(r.text.find("\n12.00V"), std::string::npos);  // average
    EXPECT_NE(r.text.find("(2 |Datensätze|)"), std::string::npos);
    EXPECT_FALSE(r.picture.empty());
}

// Four record types feed one report. The analog 2000 is 20.00 mA, the top of the range, and so
// gives the full 50.00 set in register 8013. The sampling record holds 12 and 345 thousandths,
// 12.345, rounded to 12.35.
TEST(flowprotocol, samplingvaluesandtableblocks) {
    devicerecord dev = devicewith({{28, 6, 0, 0, 2000},
                                   {36, 7, 0, 0, 0, 12, 345},  // flow at sampling 12.35
                                   {33, 7, 0, 0, 1480},        // 14.80 mA
                                   {10, 7, 0, 0, 1, 250}});    // 250 ml
    dev.regs[8013] = 50;
    dev.regs[4749] = 2;
    dev.regs[regflowunit] = 2;
    const reportresult html = makereport(dev, request(reportkind::flow, reportformat::html));
    EXPECT_EQ(html.shown, 2);
    EXPECT_NE(html.text.find("06:00 50.00 l/s<br>"), std::string::npos) << html.text;
    EXPECT_NE(html.text.find("|Werte bei Probenahme:|<br>\n07:00 12.35 l/s<br>"), std::string::npos) << html.text;
    EXPECT_FALSE(html.picture.empty());

    const reportresult csv = makereport(dev, request(reportkind::flow, reportformat::csv));
    EXPECT_NE(csv.text.find("\"Durchfluss [l/s]\""), std::string::npos);
    // analog, empty row, sampling, empty row, current in mA, empty row, volume in ml
    EXPECT_NE(csv.text.find("09.03.2026;06:00:00;50.00;\n;;;\n09.03.2026;07:00:00;12.35;\n;;;\n09.03.2026;07:00:00;"
                            "14.80;\"mA\"\n;;;\n09.03.2026;07:00:00;250.00;\"ml\""),
              std::string::npos)
        << csv.text;
}

// Rows are still listed and counted when the flow is 0 throughout; just the picture is left out.
// The 06:00 row shows 0.00, not the measured 3.00 mA.
TEST(flowprotocol, nodiagramwithoutflow) {
    devicerecord dev = devicewith({{28, 6, 0, 0, 300}, {28, 7, 0, 0, 0}});  // below 4 mA: flow 0
    dev.regs[8013] = 50;
    const reportresult r = makereport(dev, request(reportkind::flow, reportformat::html));
    EXPECT_EQ(r.shown, 2);
    EXPECT_NE(r.text.find("06:00  0.00 mA<br>"), std::string::npos) << r.text;  // no unit word: mA
    EXPECT_TRUE(r.picture.empty());
}

}  // namespace
}  // namespace velt
