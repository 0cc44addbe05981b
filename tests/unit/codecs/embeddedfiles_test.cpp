/*
 * Checks the table of embedded files from two sides: the lookups and the unpacking that read the
 * built-in table, and the packer program that writes such a table as C++ source. The first tests
 * go from a name through size and stored bytes to the unpacked text. The last one writes sample
 * files to a temporary folder, runs the packer on them and searches its output as text, without
 * compiling it.
 */
#include "codecs/embeddedfiles.h"

#include <gtest/gtest.h>
#include <strings.h>

#include "codecs/checksums.h"
#include "codecs/zcodec.h"

namespace velt {
namespace {

TEST(embeddedfiles, pagestopispackedandunpacks) {
    ASSERT_TRUE(isembedded("page_stop.txt"));
    // The 17 characters are below 144 and take 8 bits each: 3 + 17 * 8 + 7 = 146 bits, or 19
    // bytes. With 2 header bytes before and 4 checksum bytes after, that makes 25.
    EXPECT_EQ(embeddedsize("page_stop.txt"), 25u);
    const std::uint8_t* d = embeddeddata("page_stop.txt");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], 0x00);
    EXPECT_EQ(d[1], 0x04);
    EXPECT_EQ(d[25], 0);  // the NUL after the stored bytes
    const std::string text = "serial stopped.\r\n";
    std::uint32_t sum = adler32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The checksum is stored highest byte first. d[21] is widened to unsigned before the shift,
    // because a promoted int could not hold a byte of 128 or more shifted by 24.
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
        // An entry of size 0 has no packed stream, so only its closing NUL and its place in the
        // order are checked.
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

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/tempfolder.h"

namespace velt {
namespace {

TEST(embeddedfiles, packersharesequalcontentandsortsnames) {
    namespace fs = std::filesystem;
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    const std::string help = "<h1>Hilfe</h1>\r\n";
    for (const char* name : {"page_help_nl.txt", "Page_Help.txt", "page_help_en.txt"})
        std::ofstream(dir / name, std::ios::binary) << help;
    std::ofstream(dir / "logo.png", std::ios::binary) << "\x89PNG-ish";
    std::ofstream(dir / "a.txt", std::ios::binary) << "other";
    std::ofstream(dir / ".hidden", std::ios::binary) << "x";
    std::string out = (dir / "table.cpp").generic_string();
    std::string cmd = std::string(VELT_PACKRESOURCES) + " " + out;
    for (const char* name : {"page_help_nl.txt", "Page_Help.txt", "page_help_en.txt", "logo.png", "a.txt", ".hidden"})
        cmd += " " + (dir / name).generic_string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::size_t arrays = 0;
    for (std::size_t at = 0; (at = table.find("const unsigned char d", at)) != std::string::npos; at++) arrays++;
    EXPECT_EQ(arrays, 3u);  // a.txt, the help text once, logo.png
    auto at = [&](const char* entry) { return table.find(entry); };
    // find gives npos, the largest size_t, for a missing entry, so a name missing on the left side
    // fails the comparison. The order ignores case: by raw bytes the capital P of Page_Help.txt
    // would sort before a.txt. It precedes page_help_en.txt because '.' is lower than '_'.
    EXPECT_LT(at("{\"a.txt\""), at("{\"logo.png\""));
    EXPECT_LT(at("{\"logo.png\""), at("{\"Page_Help.txt\""));
    EXPECT_LT(at("{\"Page_Help.txt\""), at("{\"page_help_en.txt\""));
    EXPECT_LT(at("{\"page_help_en.txt\""), at("{\"page_help_nl.txt\""));
    EXPECT_EQ(at(".hidden\""), std::string::npos);
    std::size_t help1 = at("{\"Page_Help.txt\""), help2 = at("{\"page_help_nl.txt\"");
    // Cuts the reference to the data array out of both entries; equal pieces mean that two names
    // point to one array.
    std::string ref1 = table.substr(table.find(", d", help1), 5), ref2 = table.substr(table.find(", d", help2), 5);
    EXPECT_EQ(ref1, ref2);
    EXPECT_NE(at("{\"logo.png\", 8, "), std::string::npos);  // stored as it is
    EXPECT_NE(at("kcount = 5;"), std::string::npos);
}

}  // namespace
}  // namespace velt
