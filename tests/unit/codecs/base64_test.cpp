/*
 * Checks base64 in both directions: known pairs, the limits of a caller's buffer, and round trips.
 * The buffer decoder writes whole groups of three bytes with a NUL after them and counts padding
 * as bytes, whereas base64decodebytes gives the exact length.
 */
#include "codecs/base64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velt {
namespace {

TEST(base64, encodesgroupsandpadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto [plain, coded] : cases) EXPECT_EQ(base64encode(std::string_view(plain)), coded);
    const std::uint8_t high[] = {0xFF, 0xFE, 0x00, 0x3F};
    EXPECT_EQ(base64encode(std::span<const std::uint8_t>(high)), "//4APw==");
}

TEST(base64, decodetextendsatpaddingandnevercrossesthecapacity) {
    std::uint8_t out[16];
    // The 0xAA filling makes each byte the decoder writes, or leaves alone, visible.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(base64decode("Zm9vYg==", out, sizeof out), 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "foob");
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);

    // Past the end of a text of 6 characters everything counts as 0.
    EXPECT_EQ(base64decode("Zm9vYm", out, sizeof out), 6u);
    // The last group is read as "Ym" and two zeros, which gives 'b', 0x60 (the backquote) and 0.
    EXPECT_STREQ(reinterpret_cast<char*>(out), "foob`");

    // Room for one group and its NUL only.
    EXPECT_EQ(base64decode("Zm9vYmFy", out, 7), 6u);
    std::memset(out, 0xAA, sizeof out);
    // Two groups and the NUL need 7 bytes, so with 6 the decoder stops after the first group.
    EXPECT_EQ(base64decode("Zm9vYmFy", out, 6), 3u);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0xAA);
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(base64decode("Zm9v", out, 3), 0u);
    EXPECT_EQ(out[3], 0xAA);
}

TEST(base64, bytesroundtripwithexactlength) {
    for (std::size_t n = 0; n < 40; n++) {
        std::vector<std::uint8_t> data(n);
        for (std::size_t i = 0; i < n; i++) data[i] = static_cast<std::uint8_t>(i * 97 + 5);
        std::string text = base64encode(std::span<const std::uint8_t>(data));
        // Each started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8.
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(base64decodebytes(text), data) << n;
    }
    EXPECT_EQ(base64decodebytes("AQ"), std::vector<std::uint8_t>{1});
    // Characters outside the alphabet and above 127 count as 0.
    EXPECT_EQ(base64decodebytes("A\xC3!A"), (std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
}  // namespace velt
