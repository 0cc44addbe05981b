/*
 * Draws text into small white images and checks the pixels, the pen positions and the life of the
 * fonts behind them. A font is found by name and size with lookup, which gives a slot, and get
 * turns the slot into a font that the caller may keep. The drawing call does the same by itself.
 * Expected positions are worked out from the font's own widths, so they hold without knowing the
 * exact numbers of the face. Time stands still unless a test moves fakenow, apart from the thread
 * test, which leaves the manager its default clock.
 */
#include "documents/font.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "codecs/image.h"
#include "documents/fontmanager.h"
#include "platform/fontraster.h"

using velt::fontmanager;
using velt::image;

namespace {

// In milliseconds and shared by the tests of this file, so a test that moves it sets its own start
// first.
uint32_t fakenow = 1000;
uint32_t fakeclock() { return fakenow; }

image blank(int w, int h) {
    image im;
    im.open(w, h, "test", 0xFFFFFF);
    return im;
}

// Collects the distinct coverage values of all glyphs in the text. Keep the text to ASCII: a char
// above 127 may be negative and would ask for another code.
std::set<uint8_t> coverages(fontmanager& fm, int size, std::string_view text) {
    const auto f = fm.get(fm.lookup("Arial", size));
    std::set<uint8_t> seen;
    for (char c : text) {
        const velt::glyph* g = f->glyphat(f->glyphrequest(c, fm.now()));
        EXPECT_NE(g, nullptr) << c;
        if (g) seen.insert(g->coverage.begin(), g->coverage.end());
    }
    return seen;
}

}  // namespace

TEST(FontRaster, CourierNewIsLiberationMonoInMonochrome) {
    auto f = velt::platform::rasterfont::create("Courier New", 16, false, false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->family(), "Liberation Mono");
    EXPECT_TRUE(f->fellback());
    const auto m = f->metrics();
    EXPECT_GT(m.ascent, 0);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(f->charwidth('i'), f->charwidth('W'));  // a fixed pitch
    std::vector<uint32_t> bits(64 * 64, 0);
    ASSERT_TRUE(f->draw('W', false, bits.data(), 64, 64, 10, 0));
    size_t ink = 0;
    for (uint32_t p : bits) {
        // Only black or white may appear; a grey edge would mean smoothing.
        EXPECT_TRUE(p == 0 || p == 0xFFFFFF);
        ink += p != 0;
    }
    // An empty drawing would pass the colour check above, so some ink is required.
    EXPECT_GT(ink, 20u);
}

TEST(FontDraw, LineFeedStartsTheNextLineAtX) {
    fontmanager fm(fakeclock);
    image both = blank(100, 60), apart = blank(100, 60);
    // The return value is the y below the last line: 5 + 2 * 12 = 29. The second line therefore
    // starts at 17.
    EXPECT_EQ(velt::drawtext(fm, "Arial", both, 10, 5, 0, 12, "A\nB", nullptr), 29);
    velt::drawtext(fm, "Arial", apart, 10, 5, 0, 12, "A", nullptr);
    velt::drawtext(fm, "Arial", apart, 10, 17, 0, 12, "B", nullptr);
    EXPECT_EQ(both.pixels, apart.pixels);
    // Two empty images would be equal as well, so something must have been drawn.
    EXPECT_NE(both.pixels, blank(100, 60).pixels);
    // full coverage gives exactly the colour
    image red = blank(100, 60);
    velt::drawtext(fm, "Arial", red, 10, 5, 0xFF0000, 12, "I", nullptr);
    EXPECT_NE(std::find(red.pixels.begin(), red.pixels.end(), 0xFF0000u), red.pixels.end());
}

TEST(FontDraw, PenPositionsAndSpecialCharacters) {
    fontmanager fm(fakeclock);
    const auto f = fm.get(fm.lookup("Arial", 14));
    // With a space width of 0 the sums below would prove nothing.
    ASSERT_GT(f->spacewidth, 0);
    image im = blank(400, 40);
    int maxx = 0;
    velt::drawtext(fm, "Arial", im, 7, 0, 0, 14, "a b", &maxx);
    const int a = f->charwidth('a', fm.now()), b = f->charwidth('b', fm.now());
    // The pen's furthest position is the start plus the plain widths, with no kerning between
    // letters.
    EXPECT_EQ(maxx, 7 + a + f->spacewidth + b);
    maxx = 0;
    velt::drawtext(fm, "Arial", im, 0, 0, 0, 14, "\t\xC2\xA0\r", &maxx);  // TAB, no-break space, CR
    EXPECT_EQ(maxx, 5 * f->spacewidth);
    image q1 = blank(40, 40), q2 = blank(40, 40);
    velt::drawtext(fm, "Arial", q1, 5, 5, 0, 14, "\"", nullptr);
    velt::drawtext(fm, "Arial", q2, 5, 5, 0, 14, "\xE2\x80\x9C", nullptr);  // U+201C is not 0x93; drawn itself
    image q3 = blank(40, 40);
    // Passed as a byte code, 0x93 has to look exactly like the straight quote.
    f->drawchar(q3, 0x93, 5, 5, 0, fm.now());
    EXPECT_EQ(q1.pixels, q3.pixels);
}

TEST(FontDraw, WrapsAtTheRightEdge) {
    fontmanager fm(fakeclock);
    image im = blank(60, 200);
    int maxx = 0;
    const int below = velt::drawtext(fm, "Arial", im, 4, 10, 0, 12, "MMMMMMMMMMMMMMMMMMMM", &maxx);
    const auto f = fm.get(fm.lookup("Arial", 12));
    const int m = f->charwidth('M', fm.now());
    // With m = 10 this gives 1 + 50 / 10 = 6. The sixth letter starts at 54, and 54 + 5 is still
    // below 60; the seventh would start at 64. Twenty letters then take 4 lines, rounded up.
    const int perline = 1 + (60 - m / 2 - 1 - 4) / m;  // pen + m / 2 must stay below the width
    const int lines = (20 + perline - 1) / perline;
    EXPECT_EQ(below, 10 + lines * 12);
    // A letter may hang over the edge by up to half its width, so the pen can end beyond the
    // image.
    EXPECT_EQ(maxx, 4 + perline * m);
    // without wrapping the text runs on to the right
    f->wrap = false;
    maxx = 0;
    // The font found by name and size is the one whose wrap was just changed, so the text stays on
    // one line: 10 + 12 = 22.
    EXPECT_EQ(velt::drawtext(fm, "Arial", im, 4, 10, 0, 12, "MMMMMMMMMMMMMMMMMMMM", &maxx), 22);
    EXPECT_EQ(maxx, 4 + 20 * m);
}

TEST(FontGlyphs, DoubleSizeAbove20PixelsSmooths) {
    fontmanager fm(fakeclock);
    const auto at20 = coverages(fm, 20, "AOgw");
    EXPECT_EQ(at20, (std::set<uint8_t>{0, 255}));
    const auto at21 = coverages(fm, 21, "AOgw");
    // Drawn at double size, a pixel is made of four points. One to four of them covered give 63,
    // 127, 191 and 255, cut to whole numbers.
    for (uint8_t c : at21) EXPECT_TRUE(c == 0 || c == 63 || c == 127 || c == 191 || c == 255) << int(c);
    // More than three levels means that at least two greys occur, not just black, white and one
    // other.
    EXPECT_GT(at21.size(), 3u);
    EXPECT_TRUE(fm.get(fm.lookup("Arial", 21))->doublesize);
    EXPECT_FALSE(fm.get(fm.lookup("Arial", 20))->doublesize);
}

TEST(FontGlyphs, StylesAndTerminalCodePage) {
    fontmanager fm(fakeclock);
    const auto regular = fm.get(fm.lookup("Liberation Sans", 16));
    const auto bold = fm.get(fm.lookup("Liberation Sans [Bold]", 16));
    EXPECT_TRUE(bold->bold);
    EXPECT_FALSE(bold->italic);
    EXPECT_GT(bold->charwidth('m', fm.now()), regular->charwidth('m', fm.now()));
    // "Terminal" draws code page 437 bytes: its umlaut is the same glyph as the face's own
    auto terminal = velt::platform::rasterfont::create("Terminal", 16, false, false);
    ASSERT_TRUE(terminal);
    const std::string family = terminal->family();
    const auto t = fm.get(fm.lookup("Terminal", 16));
    const auto same = fm.get(fm.lookup(family, 16));
    // These are the Windows codes of ä, ß and Ü. Code page 437 has other characters at those
    // places, so they must be translated before drawing.
    for (int code : {0xE4, 0xDF, 0xDC}) {
        const velt::glyph* a = t->glyphat(t->glyphrequest(code, fm.now()));
        const velt::glyph* b = same->glyphat(same->glyphrequest(code, fm.now()));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->coverage, b->coverage) << code;
        // Two blank glyphs would also be equal, so each needs some coverage.
        EXPECT_GT(*std::max_element(a->coverage.begin(), a->coverage.end()), 0) << code;
    }
}

TEST(FontManager, IdleFontsLoseResourcesThenGo) {
    fakenow = 1000;
    fontmanager fm(fakeclock);
    image im = blank(200, 40);
    velt::drawtext(fm, "Arial", im, 0, 0, 0, 12, "ab", nullptr);
    // Holding the font here keeps its object alive after the manager drops it.
    const auto f = fm.get(fm.lookup("Arial", 12));
    EXPECT_TRUE(f->hasgdi());
    // cached glyphs only: after a minute the rasteriser is given back, the glyphs stay
    fakenow += 30000;
    // Drawing from cached glyphs must not count as use of the rasteriser, or the 30000 + 30001 ms
    // would not add up to more than a minute.
    velt::drawtext(fm, "Arial", im, 0, 0, 0, 12, "ab", nullptr);
    fakenow += 30001;
    velt::drawtext(fm, "Arial", im, 0, 0, 0, 12, "ba", nullptr);
    EXPECT_FALSE(f->hasgdi());
    // A cached glyph is still found, and asking for it does not open the rasteriser again.
    EXPECT_GE(f->glyphrequest('a', fm.now()), 0);
    EXPECT_FALSE(f->hasgdi());
    // a new character reopens it
    velt::drawtext(fm, "Arial", im, 0, 0, 0, 12, "c", nullptr);
    EXPECT_TRUE(f->hasgdi());
    EXPECT_EQ(fm.count(), 1u);
    // two minutes without use: purged at the next lookup of any font
    fm.lookup("Liberation Serif", 10);
    EXPECT_EQ(fm.count(), 2u);
    fakenow += 120001;
    fm.lookup("Liberation Serif", 10);
    EXPECT_EQ(fm.count(), 1u);
    // Comparing pointers is sound because f still holds the old object, so its address cannot be
    // reused.
    EXPECT_NE(fm.get(fm.lookup("Arial", 12)), f);  // a new record
    EXPECT_TRUE(f->glyphat(0) == nullptr);          // the holder's copy is emptied, still safe to hold
}

TEST(FontManager, SizesOutOfReachGiveEmptyFonts) {
    fontmanager fm(fakeclock);
    for (int size : {0, -3, velt::font::maxsize + 1}) {
        const int slot = fm.lookup("Arial", size);
        // A size out of reach still gets a slot, so callers need no special case; its font simply
        // draws nothing.
        ASSERT_GE(slot, 0);
        EXPECT_FALSE(fm.get(slot)->hasgdi()) << size;
        image im = blank(20, 20);
        velt::drawtext(fm, "Arial", im, 0, 0, 0, size, "x", nullptr);
        EXPECT_EQ(im.pixels, blank(20, 20).pixels) << size;
    }
}

TEST(FontManager, SlotsRunOut) {
    fontmanager fm(fakeclock);
    // Name and size change in turn: Serif 6, Arial 6, Serif 7 and so on. Every lookup is a new
    // font and has to get the next slot.
    for (size_t i = 0; i < fontmanager::maxfonts; i++)
        ASSERT_EQ(fm.lookup(i % 2 ? "Arial" : "Liberation Serif", 6 + static_cast<int>(i / 2)), static_cast<int>(i));
    // Size 5 is not among the fonts above, so it needs a slot of its own and there is none left.
    EXPECT_EQ(fm.lookup("Arial", 5), -1);
    image im = blank(20, 20);
    EXPECT_EQ(velt::drawtext(fm, "Arial", im, 0, 0, 0, 5, "x", nullptr), 0);
}

// Diagrams of several reports may draw at the same time, with shared and own fonts.
TEST(FontManager, DrawsFromSeveralThreads) {
    fontmanager fm;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves.
    std::vector<image> images(4);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            images[t] = blank(120, 120);
            for (int i = 0; i < 20; i++) {
                velt::drawtext(fm, "Arial", images[t], 0, 0, 0, 12, "Flasche 12 äöü", nullptr);
                velt::drawtext(fm, t % 2 ? "Liberation Serif" : "Arial [Bold]", images[t], 0, 40, 0, 22 + i % 3,
                               "Temperatur " + std::to_string(i), nullptr);
            }
        });
    for (auto& th : threads) th.join();
    // Threads 0 and 2 make the same calls, as do 1 and 3, so shared glyphs must give the same
    // pixels whoever drew them first.
    EXPECT_EQ(images[0].pixels, images[2].pixels);
    EXPECT_EQ(images[1].pixels, images[3].pixels);
}
