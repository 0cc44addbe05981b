#include "codecs/embeddedfiles.h"

#include <gtest/gtest.h>
#include <strings.h>

#include "codecs/checksums.h"
#include "codecs/zcodec.h"

namespace velt {
namespace {

TEST(embeddedfiles, pagestopispackedandunpacks) {
    ASSERT_TRUE(isembedded("page_stop.txt"));
    EXPECT_EQ(embeddedsize("page_stop.txt"), 25u);
    const std::uint8_t* d = embeddeddata("page_stop.txt");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], 0x00);
    EXPECT_EQ(d[1], 0x04);
    EXPECT_EQ(d[25], 0);  // the NUL after the stored bytes
    const std::string text = "serial stopped.\r\n";
    std::uint32_t sum = adler32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(std::uint32_t{d[21]} << 24 | d[22] << 16 | d[23] << 8 | d[24], sum);
    EXPECT_EQ(embedded::loadtextfile("page_stop.txt"), text);
}

TEST(embeddedfiles, lookupsignorecase) {
    int i = embeddedindex("page_stop.txt");
    ASSERT_GE(i, 0);
    EXPECT_EQ(embeddedindex("PAGE_Stop.TXT"), i);
    EXPECT_EQ(embedded::loadtextfile("Page_Stop.txt"), "serial stopped.\r\n");
    EXPECT_EQ(embeddedindex("page_stop.tx"), -1);
    EXPECT_EQ(embeddedindex("page_stop.txtx"), -1);
    EXPECT_FALSE(isembedded("nosuchfile.txt"));
    EXPECT_EQ(embeddedsize("nosuchfile.txt"), 0u);
    EXPECT_EQ(embeddeddata("nosuchfile.txt"), nullptr);
    EXPECT_FALSE(embedded::loadtextfile("nosuchfile.txt"));
}

TEST(embeddedfiles, tableissortedandeverytextentryunpacks) {
    auto files = embeddedfiles();
    for (std::size_t i = 0; i < files.size(); i++) {
        std::span<const std::uint8_t> stored(files[i].data, files[i].size);
        EXPECT_EQ(files[i].data[files[i].size], 0) << files[i].name;
        std::string name = files[i].name;
        bool text = name.size() > 4 && (name.ends_with(".txt") || name.ends_with(".TXT"));
        if (text && files[i].size > 0) {
            EXPECT_TRUE(ispacked(stored)) << name;
            EXPECT_TRUE(embedded::loadtextfile(name)) << name;
        }
        if (i > 0) {
            EXPECT_LE(strcasecmp(files[i - 1].name, files[i].name), 0) << name;
        }
    }
}

}  // namespace
}  // namespace velt
