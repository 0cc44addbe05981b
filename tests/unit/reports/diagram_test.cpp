#include "reports/diagram.h"

#include <gtest/gtest.h>

#include <vector>

namespace velt {
namespace {

TEST(diagram, setupscales) {
    struct {
        int minimum, maximum;
        double bottom, top, step;
    } cases[] = {
        {-500, 2500, -9, 29, 5},     // range 30, lowered bottom, negative rounds down
        {1200, 1240, 11, 14, 0.1},   // narrow range: the pad of 1.0
        {0, 1000, 0, 12, 1},         // minimum 0 keeps the bottom at 0
        {0, 489375, 0, 5384, 500},   // wide flows: about ten labels, not a hundred
    };
    for (const auto& c : cases) {
        diagram d;
        d.setup("x", c.minimum, c.maximum, 500, 0, 0, 10, diagram::labelcolour);
        EXPECT_EQ(d.ymin(), c.bottom) << c.minimum << " " << c.maximum;
        EXPECT_EQ(d.ymax(), c.top) << c.minimum << " " << c.maximum;
        EXPECT_EQ(diagram::stepfor(0.01 * (c.maximum - c.minimum)), c.step) << c.maximum;
    }
}

TEST(diagram, sizeandplotarea) {
    diagram d;
    EXPECT_FALSE(d.haspicture());
    d.setup("V", 1000, 1400, 500, 0, 0, 10, diagram::labelcolour);
    ASSERT_TRUE(d.haspicture());
    EXPECT_EQ(d.picture().width, 500);
    EXPECT_EQ(d.picture().height, 333);
    EXPECT_EQ(d.plotwidth(), 420);  // 17.5 pixels an hour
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
    for (int y = im.height - 20; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if ((im.getpixel(x, y) & 0xFFFFFF) != 0xffffff) rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, d.left() + d.plotwidth() + 3 * 8);  // "24 [h]" goes past the plot's edge
}

}  // namespace
}  // namespace velt
