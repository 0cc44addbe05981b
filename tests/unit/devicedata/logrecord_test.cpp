/*
 * Checks the decoding of raw device bytes into log entries, bottle entries and program starts.
 * Small builders lay out a valid record or block, and the tests then alter single bytes to see
 * what the parsers refuse. Log records depend on a checksum, while the blocks begin with a
 * two-byte marker instead. Multi-byte numbers are stored low byte first.
 */
#include "devicedata/logrecord.h"

#include <gtest/gtest.h>

#include <vector>

#include "devicedata/eventdate.h"

namespace velt {
namespace {

// Builds a record whose checksum fits whatever values are passed, so a rejected record fails for
// its contents and not for its sum. In the bytes p0 comes before p1, whereas logentry keeps it
// last.
std::vector<uint8_t> record(uint8_t code, int day, int month, int year, int h, int m, int s, int p0, int p1, int p2,
                            int p3) {
    std::vector<uint8_t> r = {code,
                              static_cast<uint8_t>(day),
                              static_cast<uint8_t>(month),
                              static_cast<uint8_t>(year & 0xFF),
                              static_cast<uint8_t>(year >> 8),
                              static_cast<uint8_t>(h),
                              static_cast<uint8_t>(m),
                              static_cast<uint8_t>(s),
                              static_cast<uint8_t>(p0),
                              static_cast<uint8_t>(p1 & 0xFF),
                              static_cast<uint8_t>(p1 >> 8),
                              static_cast<uint8_t>(p2 & 0xFF),
                              static_cast<uint8_t>(p2 >> 8),
                              static_cast<uint8_t>(p3 & 0xFF),
                              static_cast<uint8_t>(p3 >> 8),
                              0};
    uint8_t sum = 0;
    // Byte 15 is left out of the sum because it receives the result; the cast keeps the sum modulo
    // 256.
    for (int i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + r[i]);
    r[15] = sum;
    return r;
}

TEST(logrecord, validrecordgivesallfields) {
    // Values at the upper limits: year 2200 is still accepted, and p2 of 65535 must stay unsigned.
    const auto e = parselogrecord(record(22, 31, 12, 2200, 23, 59, 58, 3, 0x1234, 65535, 7));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->day, 31);
    EXPECT_EQ(e->month, 12);
    EXPECT_EQ(e->year, 2200);
    EXPECT_EQ(e->entry, (logentry{22, 23, 59, 58, 0x1234, 65535, 7, 3}));
}

TEST(logrecord, invalidrecordsareignored) {
    auto badsum = record(2, 1, 5, 2018, 10, 20, 30, 0, 1, 0, 0);
    badsum[15] = static_cast<uint8_t>(badsum[15] + 1);
    EXPECT_FALSE(parselogrecord(badsum));
    EXPECT_FALSE(parselogrecord(record(255, 1, 5, 2018, 10, 20, 30, 0, 1, 0, 0)));  // checksum matches
    EXPECT_FALSE(parselogrecord(record(0, 1, 5, 2018, 10, 20, 30, 0, 1, 0, 0)));
    // Sixteen zeros have a matching checksum, 0, so it is the code 0 that rejects them. For
    // sixteen 0xFF bytes the sum would be 0xF1, so they fail on the checksum too.
    EXPECT_FALSE(parselogrecord(std::vector<uint8_t>(16, 0)));
    EXPECT_FALSE(parselogrecord(std::vector<uint8_t>(16, 0xFF)));
    // Each row puts one field just outside its range and keeps the others valid, so a missing
    // range check shows up in its own row.
    const struct { int d, mo, y, h, mi, s; } outofrange[] = {
        {0, 5, 2018, 1, 1, 1},  {32, 5, 2018, 1, 1, 1},  {1, 0, 2018, 1, 1, 1},  {1, 13, 2018, 1, 1, 1},
        {1, 5, 1899, 1, 1, 1},  {1, 5, 2201, 1, 1, 1},   {1, 5, 2018, 24, 1, 1}, {1, 5, 2018, 1, 60, 1},
        {1, 5, 2018, 1, 1, 60},
    };
    for (const auto& c : outofrange)
        EXPECT_FALSE(parselogrecord(record(2, c.d, c.mo, c.y, c.h, c.mi, c.s, 0, 1, 0, 0)))
            << c.d << "." << c.mo << "." << c.y << " " << c.h << ":" << c.mi << ":" << c.s;
}

// The time is fixed at 14:30:05 and the bottles are zero; tests fill in those they need.
std::vector<uint8_t> bottleblock(int day, int month, int year, int count) {
    std::vector<uint8_t> b(bottleblocksize, 0);
    b[0] = 0xFE;
    b[1] = 0xCA;
    b[4] = static_cast<uint8_t>(day);
    b[5] = static_cast<uint8_t>(month);
    b[6] = static_cast<uint8_t>(year & 0xFF);
    b[7] = static_cast<uint8_t>(year >> 8);
    b[8] = 14;
    b[9] = 30;
    b[10] = 5;
    b[11] = static_cast<uint8_t>(count);
    return b;
}

TEST(logrecord, bottleblockfieldsandfillstart) {
    auto b = bottleblock(3, 4, 2021, 2);
    // Bytes 0 to 15 are the block header and each bottle takes 16 more, so the second begins at
    // byte 32.
    uint8_t* r = &b[16 + 16];  // second bottle
    r[0] = 0x34; r[1] = 0x12;  // device word
    r[2] = 5;                  // requested
    r[4] = 4;                  // taken
    r[6] = 0xE8; r[7] = 0x03;  // 1000 ml
    r[8] = 60;                 // duration
    // The fill start is a minute stamp of its own and lies on the day before the block's date, so
    // a parser that copied the header date would fail.
    const uint32_t stamp = minutestamp(2021, 4, 2, 23, 45);
    for (int i = 0; i < 4; ++i) r[12 + i] = static_cast<uint8_t>(stamp >> (8 * i));
    const auto e = parsebottleblock(b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->count, 2);
    EXPECT_EQ(e->hour * 10000 + e->minute * 100 + e->second, 143005);
    const bottlerecord& br = e->bottles[1];
    // Member order is requested, taken, volume, then day, month, hour, minute and year of the fill
    // start, then device word and duration.
    EXPECT_EQ(br, (bottlerecord{5, 4, 1000, 2, 4, 23, 45, 2021, 0x1234, 60}));
}

TEST(logrecord, bottleblockchecks) {
    EXPECT_FALSE(parsebottleblock(bottleblock(1, 13, 2021, 1)));  // marker fine, month 13
    EXPECT_FALSE(parsebottleblock(bottleblock(1, 1, 3001, 1)));
    // Blocks accept years up to 3000, unlike log records, which stop at 2200.
    EXPECT_TRUE(parsebottleblock(bottleblock(1, 1, 3000, 1)));
    auto nomarker = bottleblock(1, 1, 2021, 1);
    nomarker[1] = 0xCB;
    EXPECT_FALSE(parsebottleblock(nomarker));
    const auto many = parsebottleblock(bottleblock(1, 1, 2021, 63));
    ASSERT_TRUE(many);
    // A count above the limit is cut to maxbottles rather than rejected, which keeps later loops
    // over bottles inside the array.
    EXPECT_EQ(many->count, maxbottles);
}

TEST(logrecord, programstartblock) {
    std::vector<uint8_t> b(progstartblocksize, 0);
    b[0] = 0xFE; b[1] = 0xCA; b[4] = 9; b[5] = 9; b[6] = 0xE5; b[7] = 0x07; b[8] = 8; b[11] = 4;
    // The registers start at byte 16 with two bytes each, so number 99 occupies bytes 214 and 215.
    // Byte 11, the bottle count in a bottle block, holds the program here.
    b[16] = 1; b[16 + 2 * 99] = 0xFF; b[16 + 2 * 99 + 1] = 0xFF;
    const auto e = parseprogstartblock(b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->year, 2021);
    EXPECT_EQ(e->program, 4);
    EXPECT_EQ(e->registers[0], 1);
    EXPECT_EQ(e->registers[99], 65535);
}

}  // namespace
}  // namespace velt
