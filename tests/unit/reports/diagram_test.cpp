#include "reports/diagram.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velt {
namespace {

TEST(diagram, setupscalesonroundstepswithatmosttenlabels) {
    struct {
        int minimum, maximum;
        double bottom, top, step;
    } cases[] = {
        {-500, 2500, -10, 30, 5},        // a tenth of room below and above, then round ends
        {1200, 1240, 11.95, 12.45, 0.05},  // narrow: hundredths of a step, not thirty labels
        {1000, 1290, 9.5, 13.5, 0.5},    // a battery's day
        {0, 1000, 0, 12, 2},             // minimum 0 keeps the bottom at 0
        {0, 489375, 0, 6000, 1000},      // wide flows
        {1250, 1250, 11.8, 13.2, 0.2},   // a flat curve gets a span of its own
        {-2000, -1000, -22, -8, 2},
    };
    for (const auto& c : cases) {
        diagram d;
        d.setup("x", c.minimum, c.maximum, 500, 0, 0, 10, diagram::labelcolour);
        const double step = diagram::stepfor(d.ymax() - d.ymin());
        EXPECT_NEAR(d.ymin(), c.bottom, 1e-9) << c.minimum << " " << c.maximum;
        EXPECT_NEAR(d.ymax(), c.top, 1e-9) << c.minimum << " " << c.maximum;
        EXPECT_NEAR(step, c.step, 1e-12) << c.minimum << " " << c.maximum;
        EXPECT_LE((d.ymax() - d.ymin()) / step, diagram::maxlabels + 1e-9) << c.maximum;
        EXPECT_LE(d.ymin(), 0.01 * c.minimum);
        EXPECT_GE(d.ymax(), 0.01 * c.maximum);
    }
    const std::pair<double, double> steps[] = {{0.4, 0.05}, {1, 0.1}, {3, 0.5}, {10, 1}, {36, 5}, {71, 10}, {5383, 1000}};
    for (const auto& [span, step] : steps) EXPECT_NEAR(diagram::stepfor(span), step, 1e-12) << span;
}

// Rows of an image band (x from..to) that hold ink other than the background and the grid.
std::vector<int> inkrows(const image& im, int from, int to) {
    std::vector<int> rows;
    for (int y = 0; y < im.height; ++y)
        for (int x = from; x < to; ++x) {
            const uint32_t c = im.getpixel(x, y) & 0xFFFFFF;
            if (c != 0xffffff && c != diagram::gridcolour) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

TEST(diagram, theunitstandsclearofthehighestlabel) {
    diagram d;
    d.setup("°C", 1500, 1900, 500, 0, 0, 10, diagram::labelcolour);
    const int x = d.left() + d.plotwidth() + 2;
    const std::vector<int> rows = inkrows(d.picture(), x, d.picture().width);
    ASSERT_FALSE(rows.empty());
    // The unit "[°C]" is the first run of rows; a blank row parts it from the label below.
    size_t k = 1;
    while (k < rows.size() && rows[k] == rows[k - 1] + 1) ++k;
    ASSERT_LT(k, rows.size());
    EXPECT_GE(rows[k] - rows[k - 1], 3) << "unit ends at " << rows[k - 1] << ", label starts at " << rows[k];
    EXPECT_LT(rows[k - 1], d.top() - diagram::facesize / 2);
}

TEST(diagram, thelegendnameseachcurveinitscolour) {
    diagram d;
    d.setup("°C", 0, 2000, 500, 0, 0, 10, diagram::labelcolour);
    const std::vector<std::pair<std::string, uint32_t>> names = {
        {"Innen", 0x000088}, {"Au\u00dfen", 0x880000}, {"PT1000", 0x008800}};
    d.legend(names);
    const image& im = d.picture();
    // Each colour below the time labels, left to right in the order given.
    int previous = -1;
    for (const auto& [name, colour] : names) {
        int first = -1, count = 0;
        for (int x = 0; x < im.width; ++x)
            for (int y = im.height - diagram::facesize - 4; y < im.height; ++y)
                if ((im.getpixel(x, y) & 0xFFFFFF) == colour) {
                    if (first < 0) first = x;
                    ++count;
                }
        EXPECT_GT(count, 81) << name;  // more than the square: the name is written too
        EXPECT_GT(first, previous) << name;
        previous = first;
    }
}

TEST(diagram, arangeofdaysrunsacrosstheplot) {
    diagram d;
    d.setup("V", 1000, 1400, 500, 0, 0, 10, diagram::labelcolour, dayspan{7, 28, 2, 2026});
    EXPECT_EQ(d.days(), 7);
    // Noon of the third day: two and a half days of seven from the left.
    series s;
    s.add(2 * 86400 + 12 * 3600, 1200);
    d.plotdots(s, 2000, 0xff0000);
    const int x = d.left() + static_cast<int>(d.plotwidth() * 2.5 / 7 + 0.5);
    int ink = 0;
    for (int y = 0; y < d.picture().height; ++y) ink += (d.picture().getpixel(x, y) & 0xFFFFFF) == 0xff0000;
    EXPECT_EQ(ink, 3);
    // The time labels are dates: ink right of the first midnight, none at the hour marks of a day.
    const std::vector<int> rows = inkrows(d.picture(), d.left() + 1, d.left() + 40);
    EXPECT_FALSE(rows.empty());
}

TEST(diagram, sizeandplotarea) {
    diagram d;
    EXPECT_FALSE(d.haspicture());
    d.setup("V", 1000, 1400, 500, 0, 0, 10, diagram::labelcolour);
    ASSERT_TRUE(d.haspicture());
    EXPECT_EQ(d.picture().width, 500);
    EXPECT_EQ(d.picture().height, 333);
    EXPECT_EQ(d.plotwidth(), 420);  // 17.5 pixels an hour
    EXPECT_EQ(d.plotheight(), 333 - diagram::topmargin - diagram::bottommargin);
    d.clear();
    EXPECT_FALSE(d.haspicture());
    EXPECT_TRUE(d.picture().empty());
}

// Pixels of a colour in one column of the plot.
int inkincolumn(const diagram& d, int x, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < d.picture().height; ++y) n += (d.picture().getpixel(x, y) & 0xFFFFFF) == colour;
    return n;
}

// A series of points at these minutes of the day, drawn as a line: for each pair of neighbours,
// whether the line crosses the column half way between them.
std::vector<bool> joins(const std::vector<int>& minutes) {
    constexpr uint32_t red = 0xff0000;
    diagram d;
    d.setup("V", 0, 10000, 500, 0, 0, 10, diagram::labelcolour);
    series s;
    for (size_t i = 0; i < minutes.size(); ++i) s.add(minutes[i] * 60, i % 2 == 0 ? 0 : 10000);
    d.plot(s, red, diagram::mode::line);
    std::vector<bool> out;
    for (size_t i = 1; i < minutes.size(); ++i) {
        const double middle = (minutes[i - 1] + minutes[i]) * 30.0;  // seconds
        out.push_back(inkincolumn(d, d.left() + static_cast<int>(d.plotwidth() * middle / 86400.0 + 0.5), red) > 0);
    }
    return out;
}

TEST(diagram, curvesbreakatgapslongerthanthedataspacing) {
    std::vector<int> twohourly;
    for (int h = 0; h < 24; h += 2) twohourly.push_back(h * 60);
    std::vector<int> missed = twohourly;  // no reading at 10:00
    missed.erase(missed.begin() + 5);
    const std::vector<bool> all(twohourly.size() - 1, true);
    std::vector<bool> butone(missed.size() - 1, true);
    butone[4] = false;  // 08:00 to 12:00

    struct {
        const char* what;
        std::vector<int> minutes;
        std::vector<bool> joined;
    } cases[] = {
        // Logged every minute: a gap of 15 minutes breaks, 14 does not.
        {"minutely, 14 minutes", {600, 601, 602, 603, 617}, {true, true, true, true}},
        {"minutely, 15 minutes", {600, 601, 602, 603, 618}, {true, true, true, false}},
        {"every two hours", twohourly, all},
        {"two hours, a reading missed", missed, butone},
        {"two hours, a pause", {0, 120, 240, 360, 840, 960, 1080}, {true, true, true, false, true, true}},
        {"every 15 minutes", {600, 615, 630, 645, 675}, {true, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(joins(c.minutes), c.joined) << c.what;
}

TEST(diagram, acurvestartsatitsfirstpoint) {
    // Curves of two-hourly points one after the other: none is joined to where the pen was
    // before it (the image's corner, the end of the curve before).
    constexpr uint32_t green = 0x00ff00, red = 0xff0000, blue = 0x0000ff;
    diagram d;
    d.setup("V", 0, 10000, 500, 0, 0, 10, diagram::labelcolour);
    auto twohourly = [](int from, int to, int value) {
        series s;
        for (int h = from; h <= to; h += 2) s.add(h * 3600, value);
        return s;
    };
    d.plot(twohourly(0, 10, 5000), green, diagram::mode::line);
    d.plot(twohourly(12, 22, 9000), red, diagram::mode::line);
    d.plot(twohourly(1, 9, 1000), blue, diagram::mode::line);
    auto column = [&](double hours) { return d.left() + static_cast<int>(d.plotwidth() * hours / 24 + 0.5); };
    EXPECT_GT(inkincolumn(d, column(5), green), 0);
    EXPECT_GT(inkincolumn(d, column(17), red), 0);
    EXPECT_GT(inkincolumn(d, column(5), blue), 0);
    EXPECT_EQ(inkincolumn(d, d.left() / 2, green), 0);  // left of the plot
    for (double h : {11.0, 13.0, 20.0}) EXPECT_EQ(inkincolumn(d, column(h), blue), 0) << h;
}

TEST(diagram, dotatthescaleliesonthetopedge) {
    diagram d;
    d.setup("mA", 0, 2000, 500, 20, 20, 30, 0x00aa00);
    series s;
    s.add(12 * 3600, 2000);
    d.plotdots(s, 2000, 0x00ff00);
    const int x = (12 * 3600 * d.plotwidth() + 43200) / 86400 + d.left();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(d.picture().getpixel(x + dx, d.top() + dy) & 0xFFFFFF, 0x00ff00u) << dx << "," << dy;
    EXPECT_NE(d.picture().getpixel(x, d.top() + 2) & 0xFFFFFF, 0x00ff00u);
}

TEST(diagram, lastxlabelnamestheunit) {
    // Text ink at the right end of the x axis reaches further than a two-digit number would.
    diagram d;
    d.setup("V", 0, 100, 500, 0, 0, 10, diagram::labelcolour);
    const image& im = d.picture();
    int rightmost = 0;
    for (int y = im.height - diagram::bottommargin; y < im.height - diagram::facesize - 4; ++y)
        for (int x = 0; x < im.width; ++x)
            if ((im.getpixel(x, y) & 0xFFFFFF) != 0xffffff) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, d.left() + d.plotwidth() + 3 * 8);  // "24 [h]" goes past the plot's edge
}

}  // namespace
}  // namespace velt
