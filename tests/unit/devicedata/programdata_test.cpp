/*
 * Turns the program registers of a device record into an HTML table, a binary image and a packed
 * file, and checks each form. Registers are filled through setprog, or as one block from
 * regprogramdata. The round trips read the image or file back, pass its registers to
 * loadprogramregisters on a fresh record and compare the two records. Active flags are the one
 * expected difference: they come back as 0. Refusal tests start from a good image or file and
 * spoil one thing at a time.
 */
#include "devicedata/programdata.h"

#include <gtest/gtest.h>

#include "codecs/zcodec.h"

namespace velt {
namespace {

// r is an offset inside the block of program p, and p counts from 1. The blocks lie 100 registers
// apart, which the modulo in the round trips relies on.
void setprog(devicerecord& dev, int p, int r, uint16_t v) { dev.regs[programbase(p) + r] = v; }

// Texts are compared byte for byte, so this must match the writer's spacing exactly. The colon
// follows the whole label, even after a closing b tag.
std::string row(const std::string& label, const std::string& value) {
    return "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td><td>" + label +
           ":</td><td>&nbsp;</td><td>" + value + "</td></tr>";
}

TEST(programdata, descriptionofatimemodeprogram) {
    devicerecord dev;
    setprog(dev, 2, 10, 1);   // time mode
    // Shown as 01:30, and as 0 samples an hour because 60 / 90 is cut to a whole number.
    setprog(dev, 2, 11, 90);  // every 90 minutes
    setprog(dev, 2, 12, 2);
    setprog(dev, 2, 13, 4);
    // Registers 35 and 36 stay unset here, so the bottle range is shown as 1 to this count.
    setprog(dev, 2, 34, 24);
    setprog(dev, 2, 63, 5);   // overflow protection: not shown in a time mode
    setprog(dev, 2, 64, 1);
    const std::string expected =
        "<table border=\"0\" style=\"display:block;font-size:12px;\">" + row("|Startart|", "|sofort|") +
        row("|Programmdurchläufe|", "|Endloslauf|") + row("<b>|Einstellungen|</b>", "") + row("|Modus|", "|Zeit|") +
        row("|Probenintervall|", "01:30 hh:mm - 0 |Proben/h|") + row("|Füllmodus|", "4 |Proben/Flasche|") +
        row("|Flaschen|", "24 (1-24)") + "</table>";
    EXPECT_EQ(programdescription(dev, 2), expected);
}

TEST(programdata, descriptionoptionalrows) {
    devicerecord dev;
    dev.regs[regvariant] = 7;
    dev.regs[regflowunit] = 2;
    const int p = 12;
    // Each option has a switch and its values: 15 to 20 give the start 03.04.2024 06:05, 26 to 31
    // the end 09.10.2025 23:59. The 300 l come from two registers, low part first: 44 + 1 * 256.
    // Registers 35 and 36 narrow the 12 bottles to 3-6.
    const std::pair<int, uint16_t> regs[] = {{15, 1}, {16, 3}, {17, 4}, {18, 2024}, {19, 6}, {20, 5}, {26, 1},
                                             {27, 9}, {28, 10}, {29, 2025}, {30, 23}, {31, 59}, {10, 2}, {88, 44},
                                             {89, 1}, {21, 8}, {12, 1}, {13, 30}, {34, 12}, {35, 3}, {36, 6}, {23, 4},
                                             {52, 1}, {54, 15}, {63, 9}, {64, 2}, {56, 1}, {57, 3}, {67, 20},
                                             {69, 2}, {41, 1}, {42, 60}, {43, 5}};
    for (auto [r, v] : regs) setprog(dev, p, r, v);
    const std::string expected =
        "<table border=\"0\" style=\"display:block;font-size:12px;\">" +
        row("|Startart|", "|Zeit| 03.04.2024 06:05") + row("|Programmende|", "09.10.2025 23:59") +
        row("<b>|Einstellungen|</b>", "") + row("|Modus|", "|Menge analog|") + row("|Probe nach|", "300 l") +
        row("|RWA-Intervall|", "|Impulsteiler 8|") + row("|Füllmodus|", "|Zeit| - |Fülldauer| 30 min") +
        row("|Flaschen|", "12 (3-6)") + row("|Programmverkettung|", "|verkettet mit Programm| 4") +
        row("|Programmende|", "09.10.2025 23:59") + row("|Qt - Automatik|", "|aktiv|") +
        row("|Qt - max. Zeit|", "15 min") +
        row("|Überfüllsicherung|", "max. 9 |Proben/Flasche| |Modus: Flasche weiterschalten|") +
        row("|Mischprobe|", "|alle| 3 |Proben|") + row("|Programmpause|", "20 min") + row("|Serienproben|", "2") +
        row("|Kombi-Ereignis|", "|Intervall| 60 min |Fülldauer| 5 min") + "</table>";
    EXPECT_EQ(programdescription(dev, p), expected);
}

TEST(programdata, intervalrowsofthemodes) {
    struct modecase { int mode, param, rwa; std::string rows; };
    // Here rows is all the text expected between the mode row and the fill mode row. Minutes also
    // give a rate, 60 / 15 = 4 an hour, which an interval of 0 leaves out. A nonzero register 81
    // adds the RWA row, and mode 9 has no row at all.
    const modecase cases[] = {
        {3, 10, 0, row("|Probenintervall|", "|Impulsteiler|: 10")},
        {3, 10, 4, row("|Probenintervall|", "|Impulsteiler|: 10") + row("|RWA-Modus|", "|Impulsteiler|: 4")},
        {5, 6, 0, row("|Probenintervall|", "6 |Proben/h bei 20mA|")},
        {6, 2, 0, row("|Probenintervall|", "|Impulsteiler|: 2")},
        {7, 15, 0, row("|Probenintervall|", "00:15 hh:mm - 4 |Proben/h|")},
        {8, 0, 0, row("|Probenintervall|", "00:00 hh:mm")},
        {9, 5, 0, ""},
    };
    for (const auto& c : cases) {
        devicerecord dev;
        setprog(dev, 1, 10, static_cast<uint16_t>(c.mode));
        setprog(dev, 1, 11, static_cast<uint16_t>(c.param));
        setprog(dev, 1, 81, static_cast<uint16_t>(c.rwa));
        const std::string text = programdescription(dev, 1);
        const std::string before = row("|Modus|", "");
        const size_t from = text.find("|Modus|");
        const size_t to = text.find("<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td><td>|Füllmodus|");
        ASSERT_NE(from, std::string::npos);
        // The 5 steps over the closing tr tag, so the cut starts right behind the mode row,
        // whatever that row says.
        const size_t rowend = text.find("</tr>", from) + 5;
        EXPECT_EQ(text.substr(rowend, to - rowend), c.rows) << "mode " << c.mode;
    }
    // Programs run from 1 to 12; a number on either side gives an empty text instead of reading
    // foreign registers.
    EXPECT_EQ(programdescription(devicerecord{}, 0), "");
    EXPECT_EQ(programdescription(devicerecord{}, 13), "");
}

TEST(programdata, imageroundtripclearsactiveflags) {
    devicerecord dev;
    // The cast keeps the low 16 bits: i = 2 gives 97229 - 65536 = 31693. As the factor is odd, no
    // two registers get the same value, so a shifted register shows up.
    for (int i = 0; i < programdataregisters; ++i) dev.regs[regprogramdata + i] = static_cast<uint16_t>(i * 48611 + 7);
    for (int p = 1; p <= programcount; ++p) setprog(dev, p, programactiveoffset, 1);
    const auto image = programimage(dev);
    ASSERT_EQ(image.size(), programimagebytes);
    // The string is built up to the first zero byte, so this also proves that a zero follows the
    // 19 header characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "ZANT PN Programdata");
    // Data starts at byte 200 with two bytes a register, low byte first. Register 9349 is number
    // 1349 of the block, so its high byte is at 200 + 2 * 1349 + 1 = 2899.
    EXPECT_EQ(image[200], dev.regs[8000] & 0xFF);
    EXPECT_EQ(image[2899], dev.regs[9349] >> 8);
    EXPECT_EQ(image[2900], 0);

    const auto regs = programimageregisters(image);
    ASSERT_TRUE(regs);
    devicerecord loaded;
    loadprogramregisters(loaded.regs, *regs);
    for (int i = 0; i < programdataregisters; ++i) {
        const int r = regprogramdata + i;
        // Registers ahead of regfirstprogram belong to no program and must come back unchanged.
        const bool activeflag = r >= regfirstprogram && (r - regfirstprogram) % 100 == programactiveoffset;
        EXPECT_EQ(loaded.regs[r], activeflag ? 0 : dev.regs[r]) << r;
    }
    for (int p = 1; p <= programcount; ++p) EXPECT_FALSE(programactive(loaded, p));
    // The flags are cleared in the image only; the source record keeps its own.
    EXPECT_TRUE(programactive(dev, 12));
}

TEST(programdata, imagechecks) {
    devicerecord dev;
    auto image = programimage(dev);
    image[19] = 'x';  // header not followed by its zero
    EXPECT_FALSE(programimageregisters(image));
    // A fresh image for each case, or the earlier damage would cause the refusal.
    image = programimage(dev);
    image[0] = 'z';
    EXPECT_FALSE(programimageregisters(image));
    image = programimage(dev);
    // The closing zero may be missing, but at 2899 bytes the last register would lose its high
    // byte.
    EXPECT_TRUE(programimageregisters(std::span(image.data(), 2900)));
    EXPECT_FALSE(programimageregisters(std::span(image.data(), 2899)));
    image.push_back(0);
    EXPECT_FALSE(programimageregisters(image));
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

TEST(programfile, savedandloadedreproducestheprogramdata) {
    devicerecord dev;
    for (int i = 0; i < programdataregisters; ++i) dev.regs[regprogramdata + i] = static_cast<uint16_t>(i * 7919 + 3);
    // Flags of 1 to 12 show that any nonzero flag is cleared, not just a 1.
    for (int p = 1; p <= programcount; ++p) setprog(dev, p, programactiveoffset, static_cast<uint16_t>(p));
    const auto file = packprogramfile(dev);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 0x00);  // our own packed form
    EXPECT_EQ(file[1], 0x04);
    const auto regs = unpackprogramfile(file);
    ASSERT_TRUE(regs);
    devicerecord loaded;
    loadprogramregisters(loaded.regs, *regs);
    for (int r = regprogramdata; r < regprogramdata + programdataregisters; ++r) {
        const bool activeflag = r >= regfirstprogram && (r - regfirstprogram) % 100 == programactiveoffset;
        ASSERT_EQ(loaded.regs[r], activeflag ? 0 : dev.regs[r]) << r;
    }
}

TEST(programfile, refusesotherfiles) {
    devicerecord dev;
    auto file = packprogramfile(dev);
    EXPECT_TRUE(unpackprogramfile(file));
    // A stream that unpacks to more than one image is refused, not expanded.
    std::vector<uint8_t> big = programimage(dev);
    // The front is still a valid image, so only the length can cause the refusal.
    big.resize(programimagebytes * 3, 0);
    const auto packedbig = zcodec{}.compress(big, true);
    ASSERT_TRUE(packedbig);
    EXPECT_FALSE(unpackprogramfile(*packedbig));
    // Another header.
    std::vector<uint8_t> other = programimage(dev);
    // The packing is intact here, so the refusal has to come from the header check after
    // unpacking.
    other[5] = 'X';
    EXPECT_FALSE(unpackprogramfile(*zcodec{}.compress(other, true)));
    // Not packed at all, or damaged.
    EXPECT_FALSE(unpackprogramfile(programimage(dev)));
    std::vector<uint8_t> empty;
    EXPECT_FALSE(unpackprogramfile(empty));
    // A zlib-form file is held to its end and its checksum.
    for (std::size_t i = 0; i < programdataregisters; ++i) dev.regs[regprogramdata + i] = uint16_t(i * 31 + 1);
    const auto zlibform = zcodec{}.compress(programimage(dev), false);
    ASSERT_TRUE(zlibform);
    EXPECT_TRUE(unpackprogramfile(*zlibform));
    std::vector<uint8_t> badsum = *zlibform;
    // A zlib stream ends in a four-byte checksum. Flipping a bit there leaves the packed data
    // itself whole.
    badsum[badsum.size() - 2] ^= 0x10;
    EXPECT_FALSE(unpackprogramfile(badsum));
    // Cutting 4 bytes removes exactly the checksum; 9 and 40 reach into the packed data.
    for (std::size_t cut : {4u, 9u, 40u})
        EXPECT_FALSE(unpackprogramfile(std::span(zlibform->data(), zlibform->size() - cut))) << cut;
}

TEST(programfile, filenameismadesafe) {
    EXPECT_EQ(programfilename("SN 12/3", "Klärwerk Süd"), "progdata_sn_12_3_klaerwerk_sued.qvprg");
    // Each of the six dots and slashes becomes an underscore, so the text cannot lead out of a
    // folder.
    EXPECT_EQ(programfilename("A", "../../x"), "progdata_a_______x.qvprg");
}

}  // namespace
}  // namespace velt
