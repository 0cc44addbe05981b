/*
 * Checks how series of values are taken from a day's events, put on a common minute grid and
 * written with two decimals. The fill tests start from a device record, whose events are picked by
 * their code; the merge test builds its series by hand. Merging replaces times and values but
 * leaves the statistics alone, so computestats has to run before it.
 */
#include "reports/series.h"

#include <gtest/gtest.h>

#include "reportfixture.h"

namespace velt {
namespace {

using testing::devicewith;

TEST(series, decimalform) {
    // Values are in hundredths. Aligned text gets a leading blank when it would be shorter than
    // five characters: 125 does, 123456 does not.
    const std::tuple<int, bool, const char*> cases[] = {
        {-50, true, "-0.50"}, {-50, false, "-0.50"}, {125, true, " 1.25"}, {125, false, "1.25"},
        {-125, true, "-1.25"}, {5, true, " 0.05"},   {123456, true, "1234.56"}, {0, false, "0.00"},
    };
    for (const auto& [v, aligned, text] : cases) EXPECT_EQ(decimal(v, aligned), text) << v;
}

TEST(series, fillskipsleadingzerosandreadssigned) {
    // Outside temperature (P3): zeros before the first value are left out, zeros after it count.
    devicerecord dev = devicewith({{20, 1, 0, 0, 100, 0, 0},
                                   {20, 2, 0, 0, 110, 0, 65486},  // -50
                                   {20, 3, 0, 0, 120, 0, 0},
                                   {21, 4, 0, 0, 1, 2, 3}});
    const dayrecord* day = dev.findday(9, 3, 2026);
    // 65486 is read as 65486 - 65536 = -50. The zero before it is skipped, the one after it stays,
    // and the event with code 21 is ignored, which leaves -50 and 0 with the average -25.
    const series out = fillseries(day, 20, seriesvalue::p3signed);
    ASSERT_EQ(out.count(), 2u);
    EXPECT_EQ(out.values[0], -50);
    EXPECT_EQ(out.values[1], 0);
    EXPECT_EQ(out.minimum, -50);
    EXPECT_EQ(out.maximum, 0);
    EXPECT_EQ(out.average, -25);
    const series in = fillseries(day, 20, seriesvalue::p1signed);
    EXPECT_EQ(in.count(), 3u);
    EXPECT_EQ(in.average, 110);
    EXPECT_TRUE(fillseries(nullptr, 20, seriesvalue::p1).empty());
}

TEST(series, mergeontominutes) {
    series inside, outside, pt;
    inside.add(10 * 3600 + 10, 100);
    inside.add(10 * 3600 + 50, 200);
    pt.add(10 * 3600 + 90, 300);
    inside.computestats();
    mergeseries({&inside, &outside, &pt});
    ASSERT_EQ(inside.count(), 2u);
    // The grid joins the minutes of all series: 36010 and 36050 fall into 36000, and 36090 from pt
    // into 36060.
    EXPECT_EQ(inside.times, (std::vector<int32_t>{36000, 36060}));
    EXPECT_EQ(inside.values, (std::vector<int32_t>{200, missingvalue}));  // the last point of the minute
    EXPECT_EQ(pt.values, (std::vector<int32_t>{missingvalue, 300}));
    // A series without points stays empty and is not filled up with missing values.
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(inside.minimum, 100);  // statistics of the real points
    EXPECT_EQ(inside.average, 150);
}

TEST(series, analogflowscaling) {
    // Full scale K = 50 in registers 8013/8014; range word 2 is 0-20 mA, anything else 4-20 mA.
    devicerecord dev = devicewith({{28, 1, 0, 0, 2000}, {28, 2, 0, 0, 399}});
    dev.regs[8013] = 50;
    // A raw 2000 is full scale, 50.00. For 399 the 0-20 mA range gives 399 * 5000 / 2000 = 997,
    // cut down from 997.5, while in the 4-20 mA range it lies just below the zero point of 400 and
    // gives 0.
    for (const auto& [range, first, second] : {std::tuple{2, 5000, 997}, std::tuple{0, 5000, 0}}) {
        dev.regs[4749] = static_cast<uint16_t>(range);
        const series s = fillanalogflow(dev, dev.findday(9, 3, 2026));
        ASSERT_EQ(s.count(), 2u);
        EXPECT_EQ(s.values[0], first) << range;
        EXPECT_EQ(s.values[1], second) << range;
    }
}

}  // namespace
}  // namespace velt
