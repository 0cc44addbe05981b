/*
 * Checks three parts of the communicator that work without a connected device: drawing display
 * memory into pixels, turning key names into codes, and the refresh counter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/communicator.h"

namespace velt {
namespace {

constexpr int W = communicator::kdisplaywidth;

TEST(panel, display_bits_map_to_pixels) {
    // Each byte holds eight pixels one above the other, and the pages count from the bottom. Byte
    // 130 is 1 * 128 + 2, so page 1, column 2; its bit 2 lies at height 8 + 2 = 10, which is row
    // 63 - 10 = 53.
    std::vector<std::uint8_t> mem(1024, 0);
    mem[0] = 1;       // column 0, bottom row
    mem[1023] = 128;  // column 127, top row
    mem[130] = 0x04;  // page 1, column 2, bit 2: row 63 - 10
    std::vector<std::uint32_t> px;
    communicator::drawdisplay(mem, px);
    ASSERT_EQ(px.size(), 128u * 64u);
    EXPECT_EQ(px[63 * W + 0], communicator::kpixelon);
    EXPECT_EQ(px[0 * W + 127], communicator::kpixelon);
    EXPECT_EQ(px[53 * W + 2], communicator::kpixelon);
    int lit = 0;
    for (std::uint32_t p : px) {
        EXPECT_TRUE(p == communicator::kpixelon || p == communicator::kpixeloff);
        lit += p == communicator::kpixelon;
    }
    EXPECT_EQ(lit, 3);
}

TEST(panel, key_codes) {
    // Digits give their character codes, 48 to 57. Names are compared whole and by case, and an
    // unknown one gives 0.
    struct row {
        const char* name;
        int code;
    } rows[] = {{"up", 66},  {"down", 68}, {"left", 65}, {"right", 67}, {"esc", 27},
                {"ent", 10}, {"0", 48},    {"7", 55},    {"9", 57},     {"ok", 0},
                {"", 0},     {"77", 0},    {"UP", 0}};
    for (const row& r : rows) EXPECT_EQ(communicator::keycode(r.name), r.code) << r.name;
}

TEST(panel, page_polls_keep_an_endless_refresh_endless) {
    communicator c;
    EXPECT_EQ(c.refreshcount(), 0);
    c.keeppanelalive();
    EXPECT_EQ(c.refreshcount(), 150);
}

}  // namespace
}  // namespace velt
