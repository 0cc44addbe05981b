/*
 * Tests the image type on small pictures whose results can be worked out by hand, mostly by
 * comparing the whole pixel vector, which holds one 32-bit word for a pixel, row after row. open
 * comes first in the drawing tests, since it sets the size and fills the pixels that are then
 * overwritten or drawn on. The later tests go through PNG files, raw memory, memory files and data
 * URLs, and there a refused load must leave the image as it was.
 */
#include "codecs/image.h"

#include "codecs/base64.h"
#include "codecs/dataurl.h"
#include "foundation/memfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codecs/pngmem.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

// Builds an image one pixel high. std::copy cannot grow a vector, so open has to make the pixels
// first.
image rowof(std::initializer_list<std::uint32_t> px) {
    image im;
    im.open(static_cast<int>(px.size()), 1, "row", 0);
    std::copy(px.begin(), px.end(), im.pixels.begin());
    return im;
}

TEST(image, scalingaveragesandrepeats) {
    // Halving the width averages pairs: (0x10 + 0x30) / 2 = 0x20, and in the second byte (4 + 6) /
    // 2 = 5.
    image a = rowof({0x10, 0x30, 0x400, 0x600});
    a.scale(2, 1);
    EXPECT_EQ(a.pixels, (std::vector<std::uint32_t>{0x20, 0x500}));

    image b = rowof({0x11223344, 0x55667788});
    b.scale(4, 1);
    EXPECT_EQ(b.pixels, (std::vector<std::uint32_t>{0x11223344, 0x11223344, 0x55667788, 0x55667788}));

    // 3 to 2: the accumulator ends the row above 0, so the last column is the last pixel.
    image c = rowof({0x10, 0x30, 0x99});
    c.scale(2, 1);
    EXPECT_EQ(c.pixels, (std::vector<std::uint32_t>{0x20, 0x99}));

    // The columns pass follows the same rule; channels (top byte included) average apart.
    image d;
    d.open(1, 4, "col", 0);
    // The first pair gives (0xFF + 0x01) / 2 = 0x80 in the top and the lowest byte. Added as whole
    // words these two pixels would overflow 32 bits, so the channels must be summed one by one.
    d.pixels = {0xFF0000FF, 0x01000001, 0x00FF0000, 0x00010000};
    d.scale(1, 2);
    EXPECT_EQ(d.pixels, (std::vector<std::uint32_t>{0x80000080, 0x00800000}));
    EXPECT_EQ(d.width, 1);
    EXPECT_EQ(d.height, 2);
}

TEST(image, fitkeepstheaspect) {
    image im;
    im.open(500, 333, "diagram", 0x123456);
    // The width is the tighter limit: 333 * 100 / 500 = 66.6, cut to a height of 66.
    im.fit(100, 100);
    EXPECT_EQ(im.width, 100);
    EXPECT_EQ(im.height, 66);
    EXPECT_EQ(im.getpixel(99, 65), 0x123456u);
    // Starts from the current 100x66, not from the first size: 100 * 33 / 66 = 50, whereas 500 *
    // 33 / 333 would be cut to 49.
    im.fit(1000, 33);
    EXPECT_EQ(im.width, 50);
    EXPECT_EQ(im.height, 33);
}

TEST(image, halvingdropstheoddlastcolumnandrow) {
    image im;
    im.open(3, 3, "q", 0);
    // Only the upper left 2x2 block counts: (4 + 8 + 12 + 16) / 4 = 10 = 0x0A. The 0xFF pixels
    // stand in the dropped column and row and would raise the result if they were read.
    im.pixels = {0x04, 0x08, 0xFF, 0x0C, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    im.halve();
    EXPECT_EQ(im.width, 1);
    EXPECT_EQ(im.height, 1);
    EXPECT_EQ(im.pixels, std::vector<std::uint32_t>{0x0A});
}

TEST(image, linessetthinpixelsincludingtheends) {
    struct linecase {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> set;
    };
    // The first two cases are one line drawn from either end and must set the same pixels, so the
    // step in y falls between x = 1 and x = 2 both ways.
    const linecase cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {2, 2, 2, 2, {{2, 2}}},
    };
    for (const auto& c : cases) {
        image im;
        im.open(4, 4, "l", 0);
        im.line(c.x0, c.y0, c.x1, c.y1, 7);
        std::size_t count = 0;
        for (auto [x, y] : c.set) EXPECT_EQ(im.getpixel(x, y), 7u) << x << "," << y;
        // The loop above finds missing pixels; this count finds extra ones.
        for (auto px : im.pixels) count += px == 7;
        EXPECT_EQ(count, c.set.size()) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
    image im;
    im.open(2, 2, "l", 0);
    im.line(-5, -5, 10, 10, 1);  // outside parts are dropped
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{1, 0, 0, 1}));
}

TEST(image, blendtruncateseachquotient) {
    image im;
    im.open(1, 1, "b", rgbcolour(200, 100, 0, 10));
    im.blendpixel(128, 0, 0, rgbcolour(0, 255, 255, 255));
    // 200*127/255 = 99; 100*127/255 + 255*128/255 = 49 + 128; 0 + 128; 10*127/255 + 128 = 4 + 128.
    EXPECT_EQ(im.getpixel(0, 0), rgbcolour(99, 177, 128, 132));
    // Weight 255 replaces the whole word, including the top byte, which was 132 before; weight 0
    // below leaves it untouched.
    im.blendpixel(255, 0, 0, 0x00ABCDEF);
    EXPECT_EQ(im.getpixel(0, 0), 0x00ABCDEFu);
    im.blendpixel(0, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(im.getpixel(0, 0), 0x00ABCDEFu);
    im.blendpixel(255, 5, 5, 1);  // outside: ignored
    EXPECT_EQ(im.getpixel(5, 5), 0u);
    EXPECT_EQ(im.getpixel(-1, 0), 0u);
}

TEST(image, blitclipsbothimages) {
    image src;
    src.open(3, 2, "src", 0);
    src.pixels = {1, 2, 3, 4, 5, 6};
    image dst;
    dst.open(3, 3, "dst", 9);
    // Placed at (1, 2), only the start of the source's first row lands inside: 1 and 2 go to the
    // last two pixels, and 3 and the second row fall outside.
    dst.blit(src, 1, 2);
    EXPECT_EQ(dst.pixels, (std::vector<std::uint32_t>{9, 9, 9, 9, 9, 9, 9, 1, 2}));
    dst.fill(9);
    dst.blit(src, 0, 0, 2, 1, 2, 2);  // beyond the source the colour is 0
    EXPECT_EQ(dst.pixels, (std::vector<std::uint32_t>{6, 0, 9, 0, 0, 9, 9, 9, 9}));
    image copy;
    copy.copy(src);
    EXPECT_EQ(copy.pixels, src.pixels);
    EXPECT_EQ(copy.name, "src");
}

TEST(image, loadsfilesandrefusesbadones) {
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    std::vector<std::uint32_t> px(40 * 20, 0x336699);
    std::string good = (dir / "pic.png").string();
    ASSERT_TRUE(pngmem::savetofile(px, 40, 20, good));
    std::string bad = (dir / "bad.png").string();
    std::ofstream(bad) << "not a png at all, but long enough";

    image im;
    ASSERT_TRUE(im.loadfile(good));
    EXPECT_EQ(im.width, 40);
    EXPECT_EQ(im.name, good);
    // 40x20 fits into 10x10 as 10x5. The last argument limits fitting to shrinking: with true an
    // 80x80 box leaves the picture at 40, with false it grows to 80.
    ASSERT_TRUE(im.loadfile(good, 10, 10, true));
    EXPECT_EQ(im.width, 10);
    EXPECT_EQ(im.height, 5);
    ASSERT_TRUE(im.loadfile(good, 80, 80, true));  // not bigger: kept
    EXPECT_EQ(im.width, 40);
    ASSERT_TRUE(im.loadfile(good, 80, 80, false));
    EXPECT_EQ(im.width, 80);

    EXPECT_FALSE(im.loadfile(bad));
    EXPECT_FALSE(im.loadfile((dir / "missing.png").string()));
    EXPECT_EQ(im.width, 80);  // unchanged after failures
    // Catches only what is logged from here on, so the next load uses a new missing name and its
    // message can come from that call alone.
    testsupport::logcapture log;
    EXPECT_FALSE(im.loadfile((dir / "missing2.png").string()));
    EXPECT_TRUE(log.has("could not load " + (dir / "missing2.png").string()));
    EXPECT_FALSE(im.loadraw(nullptr, 3, 3));
    EXPECT_TRUE(log.has("image.load: m=NULL!!! 3x3"));
    std::uint32_t raw[] = {1, 2, 3, 4};
    ASSERT_TRUE(im.loadraw(raw, 2, 2));
    EXPECT_EQ(im.name, "memimg");
    EXPECT_EQ(im.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

TEST(image, memfilesanddataurls) {
    image im;
    // The alpha of 200 shows whether a writer keeps the top byte: savepngmemfile drops it, so the
    // reloaded pixels have 0 there.
    im.open(3, 2, "pic", rgbcolour(1, 2, 3, 200));
    ASSERT_TRUE(im.savepngmemfile("codecs_test_pic.png", 0));
    image back;
    ASSERT_TRUE(back.loadmemfile("codecs_test_pic.png"));
    EXPECT_EQ(back.name, "codecs_test_pic.png");
    EXPECT_EQ(back.pixels, std::vector<std::uint32_t>(6, rgbcolour(1, 2, 3)));  // saved without alpha

    std::optional<std::string> url = memfiledataurl("codecs_test_pic.png");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "data:image/png;base64," + base64encode(std::string_view(*memfiles().data("codecs_test_pic.png"))));
    // The URL made straight from the image equals the one made from the memory file, so both hold
    // the same PNG bytes.
    EXPECT_EQ(im.dataurl(), url);

    testsupport::logcapture log;
    memfiles().save("codecs_test_empty.png", "", 0);
    EXPECT_FALSE(memfiledataurl("codecs_test_empty.png"));
    EXPECT_FALSE(memfiledataurl("codecs_test_missing.png"));
    EXPECT_FALSE(back.loadmemfile("codecs_test_missing.png"));
    EXPECT_TRUE(log.has("could not load memfile codecs_test_missing.png"));
    EXPECT_EQ(back.width, 3);
    EXPECT_FALSE(image{}.dataurl());
    // The store is shared beyond this test, so the entries are taken out again.
    memfiles().remove("codecs_test_pic.png");
    memfiles().remove("codecs_test_empty.png");
}

}  // namespace
}  // namespace velt
