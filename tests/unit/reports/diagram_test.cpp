#include "reports/diagram.h"

#include <gtest/gtest.h>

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

TEST(diagram, gapsoffifteenminutesbreakthecurve) {
    constexpr uint32_t red = 0xff0000;
    for (const auto& [second, joined] : {std::pair{14 * 60, true}, std::pair{15 * 60, false}}) {
        diagram d;
        d.setup("V", 0, 10000, 500, 0, 0, 10, diagram::labelcolour);
        series s;
        s.add(10 * 3600, 0);
        s.add(10 * 3600 + second, 10000);
        d.plot(s, red, diagram::mode::line);
        // Half way between the two points the line (if any) crosses the column.
        const int middle = d.left() + static_cast<int>(d.plotwidth() * (10 * 3600 + second / 2) / 86400.0 + 0.5);
        EXPECT_EQ(inkincolumn(d, middle, red) > 0, joined) << second;
    }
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
