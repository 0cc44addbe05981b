/*
 * Checks the formats of the files in a device folder: binary day files, their names, and the text
 * files for bottles and program starts. Each encoder is compared with fixed bytes or text and its
 * output is fed to the decoder, so a change of format shows even if both sides agree. Damaged
 * input must give what can still be read, without ending the decoding.
 */
#include "devicedata/devicefiles.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(devicefiles, dayfilebytesandwholerecordsonly) {
    const std::vector<logentry> entries = {{2, 10, 20, 30, 1, 0, 0, 0}, {36, 23, 59, 59, 0xABCD, 2, 960, 4}};
    const auto bytes = encodedayfile(entries);
    // A record takes 11 bytes. The last member of the entry is written fifth, ahead of the
    // two-byte values, and those are stored low byte first: 0xABCD becomes CD AB, and 960, which
    // is 0x03C0, becomes C0 03.
    const std::vector<uint8_t> expected = {2, 10, 20, 30, 0, 1, 0, 0, 0, 0, 0,
                                           36, 23, 59, 59, 4, 0xCD, 0xAB, 2, 0, 0xC0, 0x03};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decodedayfile(bytes), entries);

    auto cut = bytes;
    cut.resize(bytes.size() - 1);  // 21 bytes: one whole record
    EXPECT_EQ(decodedayfile(cut), std::vector<logentry>(entries.begin(), entries.begin() + 1));
    // One byte less than a record, so nothing can be decoded.
    EXPECT_TRUE(decodedayfile(std::span(bytes.data(), 10)).empty());
}

TEST(devicefiles, dayfilenames) {
    EXPECT_EQ(dayfilename(5, 3, 2021), "log_20210305");
    int d = 0, m = 0, y = 0;
    // A path in front is allowed, and underscores in the folder name must not confuse the search
    // for the date.
    ASSERT_TRUE(parsedayfilename("/data/dev_x_y/log_20210305", d, m, y));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20210305);
    // Refused in turn: seven digits, a letter among the digits, month 13 and day 0.
    EXPECT_FALSE(parsedayfilename("log_2021030", d, m, y));
    EXPECT_FALSE(parsedayfilename("log_2021030a", d, m, y));
    EXPECT_FALSE(parsedayfilename("log_20211305", d, m, y));
    EXPECT_FALSE(parsedayfilename("log_20210300", d, m, y));
}

bottleentry bottle(int day, int hour, int count) {
    bottleentry b;
    b.day = static_cast<uint8_t>(day);
    b.month = 6;
    b.year = 2020;
    b.hour = static_cast<uint8_t>(hour);
    b.minute = 15;
    b.second = 9;
    b.count = static_cast<uint8_t>(count);
    // The two numbers differ by one in each bottle, so swapped fields would show in the text.
    // 0xBEEF appears there as decimal 48879.
    for (int i = 0; i < count; ++i)
        b.bottles[i] = bottlerecord{static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i), 500, 1, 6, 8, 30, 2020,
                                    0xBEEF, 45};
    return b;
}

TEST(devicefiles, bottlelogtextandroundtrip) {
    const std::vector<bottleentry> table = {bottle(2, 8, 2), bottle(1, 7, 0)};
    const std::string text = encodebottlelog(table);
    // A line starting with 0 opens a set and ends with its bottle count; lines starting with 1 are
    // its bottles. A set with no bottles is still written.
    EXPECT_EQ(text,
              "0,2,6,2020,8,15,9,2\n"
              "1,1,6,2020,8,30,1,0,45,500,48879\n"
              "1,1,6,2020,8,30,2,1,45,500,48879\n"
              "0,1,6,2020,7,15,9,0\n");
    std::vector<bottleentry> back;
    EXPECT_EQ(decodebottlelog(text, back), 2u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(encodebottlelog(back), text);
}

TEST(devicefiles, bottlelogdamagedinput) {
    std::vector<bottleentry> back;
    // Announces three bottles but holds one; the next header still opens its entry. A
    // block announcing 60 bottles keeps at most 50.
    std::string text = "0,2,6,2020,8,15,9,3\r\n1,1,6,2020,8,30,1,0,45,500,7\r\n0,3,6,2020,8,15,9,60\n";
    for (int i = 0; i < 60; ++i) text += "1,1,6,2020,8,30,1,0,45,500,7\n";
    // The counts follow the bottles actually found: 1 instead of 3 for the first set, and
    // maxbottles instead of 60 for the second.
    EXPECT_EQ(decodebottlelog(text, back), 2u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].count, 1);
    EXPECT_EQ(back[0].bottles[0].deviceword, 7);
    EXPECT_EQ(back[1].count, maxbottles);
    // A bottle line with no set opened before it has nowhere to go and is dropped.
    EXPECT_EQ(decodebottlelog("garbage\n\n1,2,3\n", back), 0u);
}

TEST(devicefiles, progstartparroundtripandcutblock) {
    progstartentry p;
    p.day = 1; p.month = 5; p.year = 2018; p.hour = 10; p.minute = 20; p.second = 30; p.program = 1;
    for (int i = 0; i < programregisters; ++i) p.registers[i] = static_cast<uint16_t>(i * 655);
    const std::string text = encodeprogstartpar({p});
    // The header takes 20 characters with its line end, then come register 0 and the first two
    // digits of 655.
    EXPECT_EQ(text.substr(0, 24), "1,5,2018,10,20,30,1\n0\n65");
    std::vector<progstartentry> back;
    EXPECT_EQ(decodeprogstartpar(text, back), 1u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].registers, p.registers);

    back.clear();
    // A new header may come before all registers are read: the first entry keeps 7 and 8, and its
    // remaining registers stay 0.
    EXPECT_EQ(decodeprogstartpar("1,5,2018,10,20,30,1\n7\n8\n2,5,2018,10,20,30,2\n9\n", back), 2u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].registers[1], 8);
    EXPECT_EQ(back[0].registers[2], 0);
    EXPECT_EQ(back[1].program, 2);
    EXPECT_EQ(back[1].registers[0], 9);
}

TEST(devicefiles, lastupdatedismonthfirst) {
    // The arguments are day first, so this is 5 March.
    EXPECT_EQ(lastupdatedtext(5, 3, 2021, 7, 8, 9), "03-05-2021 07:08:09");
}

}  // namespace
}  // namespace velt
