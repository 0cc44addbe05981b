/*
 * Fills small tables and takes the written bytes apart again, as CSV text, as a BIFF record stream
 * and as the compound file around it. For the stream, records splits it and oftype picks one kind,
 * after which u16 and u32 read fields at fixed offsets. For the compound file, fatentry looks up
 * the sector that follows a given one, so a stream can be traced from its directory entry to its
 * end. The offsets in the tests are those of the file formats, not of the table class.
 */
#include "documents/celltable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>

#include "documents/biffworkbook.h"
#include "foundation/text.h"

using velt::celltable;

namespace {

// The body is a copy without the four header bytes. The offset is where that header starts in the
// stream, which is what a sheet's recorded position has to match.
struct record {
    unsigned type;
    std::vector<uint8_t> body;
    size_t offset;
};

// Both readers take the low byte first, whatever the byte order of the machine.
unsigned u16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

// A record is a type and a body length, two bytes each, then the body. The stream must consist of
// whole records, since each step relies on the length just read.
std::vector<record> records(const std::vector<uint8_t>& s) {
    std::vector<record> out;
    for (size_t i = 0; i + 4 <= s.size();) {
        const unsigned len = u16(&s[i + 2]);
        out.push_back({u16(&s[i]), {s.begin() + i + 4, s.begin() + i + 4 + len}, i});
        i += 4 + len;
    }
    return out;
}

// Keeps the stream's order, which the checks by index depend on.
std::vector<record> oftype(const std::vector<record>& rs, unsigned type) {
    std::vector<record> out;
    for (const record& r : rs)
        if (r.type == type) out.push_back(r);
    return out;
}

constexpr unsigned SST = 0x00FC, CONTINUE = 0x003C, LABELSST = 0x00FD, RK = 0x027E, NUMBER = 0x0203,
                   DIMENSIONS = 0x0200, BOUNDSHEET = 0x0085, BOF = 0x0809;

}  // namespace

TEST(CellTableCsv, ValuesGapsAndQuoting) {
    celltable t;
    t.set_text(0, 0, "a");
    t.set_text(0, 2, "b");
    // Whole numbers of hundredths avoid rounding: 2150 is 21.50, and -5 must keep its sign
    // although its whole part is 0. INT_MIN is the edge case, as its positive value does not fit
    // an int.
    t.set_hundredths(1, 0, 2150);
    t.set_hundredths(1, 1, -5);
    t.set_hundredths(1, 2, INT_MIN);
    t.set_integer(2, 0, -17);
    t.set_time(2, 1, 6, 5);
    t.set_time(2, 2, 23, 59, 7);
    t.set_date(3, 0, 1, 3, 1900);
    t.set_text(3, 1, "sagt \"hallo\"; ä");
    t.set_integer(3, 0, 99);  // later record of a taken position is ignored
    // Position 0, 1 was never set and leaves an empty field between two separators. Numbers, times
    // and dates stay unquoted, and a quote inside a text is doubled.
    EXPECT_EQ(t.write_csv(),
              "\"a\";;\"b\"\n"
              "21.50;-0.05;-21474836.48\n"
              "-17;06:05;23:59:07\n"
              "01.03.1900;\"sagt \"\"hallo\"\"; ä\";\n");
    t.separator = ',';
    t.quotetexts = false;
    // Six characters cover the first line, its line feed and the start of the next row.
    EXPECT_EQ(t.write_csv().substr(0, 6), "a,,b\n2");
}

TEST(CellTableCsv, EmptyTableIsOneEmptyLine) { EXPECT_EQ(celltable{}.write_csv(), "\n"); }

TEST(CellTableDates, SerialNumbers) {
    // Days count from 30.12.1899 as 0. So 31.12.1899 is 1, January 1900 ends at 32 and February at
    // 60, which makes this day 61.
    EXPECT_EQ(celltable::dateserial(1, 3, 1900), 61);
    EXPECT_EQ(celltable::dateserial(1, 1, 2018), 43101);
    EXPECT_EQ(celltable::dateserial(31, 12, 1899), 1);
    EXPECT_EQ(celltable::dateserial(29, 2, 2024), 45351);
}

TEST(BiffWorkbook, SharedStringsCountedAndEncoded) {
    celltable t;
    for (int r = 0; r < 50; r++) t.set_text(r, 0, "Probe");
    t.set_text(0, 1, "Größe");
    const auto rs = records(velt::biff_workbook(t));
    const auto sst = oftype(rs, SST);
    ASSERT_EQ(sst.size(), 1u);
    const uint8_t* b = sst[0].body.data();
    // The table opens with two counts: 50 cells of one text and 1 of another give 51 uses of 2
    // texts.
    EXPECT_EQ(u32(b), 51u);     // text cells
    EXPECT_EQ(u32(b + 4), 2u);  // distinct texts, in order of first appearance
    EXPECT_EQ(u16(b + 8), 5u);
    EXPECT_EQ(b[10], 0);  // ASCII: one byte a character
    EXPECT_EQ(std::memcmp(b + 11, "Probe", 5), 0);
    // The first entry takes 3 bytes of header and 5 of text from byte 8, so the second starts at
    // 16.
    EXPECT_EQ(u16(b + 16), 5u);
    EXPECT_EQ(b[18], 1);  // "ö" makes it two bytes a character
    // Text starts at 19, and the third character lies two characters of two bytes further on.
    EXPECT_EQ(u16(b + 19 + 4), 0xF6u);
    EXPECT_EQ(sst[0].body.size(), 8u + 3 + 5 + 3 + 10);
    EXPECT_TRUE(oftype(rs, CONTINUE).empty());

    const auto labels = oftype(rs, LABELSST);
    ASSERT_EQ(labels.size(), 51u);
    // A cell record holds the row at 0, the column at 2, the format at 4 and the text's index at
    // 6. Cells are written row by row, so the text set last comes second.
    EXPECT_EQ(u16(labels[0].body.data() + 2), 0u);  // row 0 col 0 first, then col 1
    EXPECT_EQ(u32(labels[1].body.data() + 6), 1u);
    EXPECT_EQ(u16(labels[1].body.data() + 4), 15u);
}

TEST(BiffWorkbook, NumbersAsRkOrNumber) {
    celltable t;
    t.set_integer(0, 0, 7);
    t.set_hundredths(0, 1, 2150);
    t.set_hundredths(0, 2, -5);
    t.set_date(0, 3, 1, 1, 2018);
    t.set_integer(0, 4, 1 << 29);  // needs more than an RK integer's 30 bits
    t.set_time(0, 5, 12, 0);
    t.set_time(0, 6, 0, 0, 1);
    const auto rs = records(velt::biff_workbook(t));
    const auto rk = oftype(rs, RK);
    ASSERT_EQ(rk.size(), 4u);
    // An RK value keeps a signed number in its upper 30 bits. Bit 1 marks an integer and bit 0 a
    // division by 100, so 21.50 is stored as 2150 * 4 + 3 = 8603. Dates differ from plain numbers
    // only by their format, 21.
    const std::pair<uint32_t, unsigned> expect[] = {
        {7u << 2 | 2, 0}, {2150u << 2 | 3, 0}, {static_cast<uint32_t>(-5) << 2 | 3, 0}, {43101u << 2 | 2, 21}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(u32(rk[i].body.data() + 6), expect[i].first) << i;
        EXPECT_EQ(u16(rk[i].body.data() + 4), expect[i].second) << i;
    }
    const auto num = oftype(rs, NUMBER);
    ASSERT_EQ(num.size(), 3u);
    // The largest RK integer is 536870911, one less than the first value here. Times are fractions
    // of a day, so noon is 0.5 and one second 1 / 86400.
    const std::pair<double, unsigned> nexpect[] = {{536870912.0, 0}, {0.5, 22}, {1 / 86400.0, 23}};
    for (size_t i = 0; i < 3; i++) {
        double d;
        // Copied byte by byte because the value sits at offset 6, where a double may not be
        // aligned.
        std::memcpy(&d, num[i].body.data() + 6, 8);
        EXPECT_EQ(d, nexpect[i].first) << i;
        EXPECT_EQ(u16(num[i].body.data() + 4), nexpect[i].second) << i;
    }
}

TEST(BiffWorkbook, EmptyTableAndSheetOffset) {
    const auto s = velt::biff_workbook(celltable{});
    const auto rs = records(s);
    const auto dim = oftype(rs, DIMENSIONS);
    ASSERT_EQ(dim.size(), 1u);
    // Offsets 4 and 10 hold the last row and column plus one, so an empty table is declared as one
    // cell.
    EXPECT_EQ(u32(dim[0].body.data() + 4), 1u);
    EXPECT_EQ(u16(dim[0].body.data() + 10), 1u);
    EXPECT_TRUE(oftype(rs, LABELSST).empty() && oftype(rs, RK).empty() && oftype(rs, NUMBER).empty());
    const auto bs = oftype(rs, BOUNDSHEET);
    ASSERT_EQ(bs.size(), 1u);
    const uint32_t sheet = u32(bs[0].body.data());
    const auto bofs = oftype(rs, BOF);
    // The first BOF opens the workbook, the second the sheet, whose start the BOUNDSHEET record
    // has to name.
    ASSERT_EQ(bofs.size(), 2u);
    EXPECT_EQ(sheet, bofs[1].offset);
    EXPECT_EQ(u16(bofs[1].body.data() + 2), 0x0010u);
}

// Walks SST + CONTINUE the way a reader does and gets every string back.
TEST(BiffWorkbook, LongSstSplitsIntoContinueRecords) {
    celltable t;
    std::vector<std::u16string> want;
    for (int i = 0; i < 3000; i++) {
        // Every third text needs two bytes a character, so both encodings run through the record
        // borders.
        const bool wide = i % 3 == 0;
        std::string s = "Ereignis " + std::to_string(i) + (wide ? " Fühler" : " voll");
        t.set_text(i, 0, s);
        want.push_back(velt::utf8to16(s));
    }
    t.set_text(3000, 0, std::string(20000, 'x'));  // longer than one record
    const auto rs = records(velt::biff_workbook(t));
    std::vector<const record*> parts;
    // A CONTINUE record counts only once the SST has been seen, as it extends the record before
    // it.
    for (const record& r : rs)
        if (r.type == SST || (!parts.empty() && r.type == CONTINUE)) parts.push_back(&r);
    ASSERT_GT(parts.size(), 3u);
    for (const record* r : parts) EXPECT_LE(r->body.size(), velt::biff_maxbody);

    size_t part = 0, pos = 8;
    // Moves to the next record when the current one is used up, and then returns false. In the
    // middle of a text, that tells the caller to read a new option byte; between texts the result
    // does not matter, since a whole header follows.
    auto avail = [&] {
        if (pos == parts[part]->body.size()) {
            part++;
            pos = 0;
            return false;
        }
        return true;
    };
    ASSERT_EQ(u32(parts[0]->body.data() + 4), 3001u);
    for (int i = 0; i <= 3000; i++) {
        avail();
        const auto& b = parts[part]->body;
        // The three header bytes have to stay together; only the characters may be split.
        ASSERT_LE(pos + 3, b.size()) << "string header split at " << i;
        size_t n = u16(&b[pos]);
        bool wide = b[pos + 2] & 1;
        pos += 3;
        std::u16string got;
        while (got.size() < n) {
            if (!avail()) {
                wide = parts[part]->body[pos] & 1;  // a continued string restates its option byte
                pos++;
            }
            const auto& c = parts[part]->body;
            got += wide ? static_cast<char16_t>(u16(&c[pos])) : static_cast<char16_t>(c[pos]);
            pos += wide ? 2 : 1;
        }
        if (i < 3000)
            ASSERT_EQ(got, want[i]) << i;
        else
            ASSERT_EQ(got, std::u16string(20000, u'x'));
    }
}

namespace {

// The header lists the FAT sectors from byte 76, and each holds 128 entries of four bytes. Sector
// 200 is found through the second list slot, at entry 72. Sector numbers start after the 512-byte
// header, hence the added 512.
uint32_t fatentry(const std::vector<uint8_t>& f, uint32_t sector) {
    const uint32_t fatsector = u32(&f[76 + (sector / 128) * 4]);
    return u32(&f[512 + fatsector * 512 + (sector % 128) * 4]);
}

}  // namespace

TEST(CompoundFile, SmallTableLayout) {
    celltable t;
    t.set_text(0, 0, "x");
    const auto f = t.write_xls();
    // header, 3 streams of 4096 bytes, one FAT sector, one directory sector
    ASSERT_EQ(f.size(), 512u + 24 * 512 + 512 + 512);
    EXPECT_EQ(std::memcmp(f.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0);
    EXPECT_EQ(u32(&f[44]), 1u);   // FAT sectors
    EXPECT_EQ(u32(&f[48]), 25u);  // directory
    // No further list of FAT sectors is needed, as the header's own slots are enough.
    EXPECT_EQ(u32(&f[68]), 0xFFFFFFFEu);
    EXPECT_EQ(u32(&f[76]), 24u);
    EXPECT_EQ(u32(&f[80]), 0xFFFFFFFFu);
    // Eight sectors a stream: 7 ends the first chain, while 8 leads on to 9 in the second. The FAT
    // sector carries its own mark, and entries past the end of the file are free.
    EXPECT_EQ(fatentry(f, 7), 0xFFFFFFFEu);
    EXPECT_EQ(fatentry(f, 8), 9u);
    EXPECT_EQ(fatentry(f, 24), 0xFFFFFFFDu);
    EXPECT_EQ(fatentry(f, 25), 0xFFFFFFFEu);
    EXPECT_EQ(fatentry(f, 26), 0xFFFFFFFFu);
    const uint8_t* dir = &f[512 + 25 * 512];
    // The columns are left sibling, right sibling, child, first sector and size. The root points
    // to entry 2, which has 1 and 3 beside it. Each stream fills 4096 bytes, the size from which
    // streams live in ordinary sectors.
    const uint32_t expect[4][5] = {{0xFFFFFFFF, 0xFFFFFFFF, 2, 0xFFFFFFFE, 0},
                                   {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 4096},
                                   {1, 3, 0xFFFFFFFF, 8, 4096},
                                   {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 16, 4096}};
    for (int e = 0; e < 4; e++) {
        const uint8_t* d = dir + e * 128;
        EXPECT_EQ(d[67], 1) << e;
        EXPECT_EQ(u32(d + 68), expect[e][0]) << e;
        EXPECT_EQ(u32(d + 72), expect[e][1]) << e;
        EXPECT_EQ(u32(d + 76), expect[e][2]) << e;
        EXPECT_EQ(u32(d + 116), expect[e][3]) << e;
        EXPECT_EQ(u32(d + 120), expect[e][4]) << e;
    }
    // The length counts bytes of UTF-16 with the terminator: 11 * 2 = 22.
    EXPECT_EQ(u16(dir + 64), 22u);  // "Root Entry" and terminator
    EXPECT_EQ(u16(dir + 128 * 2 + 64), 40u);
    // heading pairs of the document summary sit right after the document parts
    const uint8_t* docsum = &f[512 + 16 * 512 + 48];
    EXPECT_EQ(u32(docsum), 208u);
    // Section size and property count take 8 bytes, then come pairs of number and offset. This is
    // the eighth pair.
    EXPECT_EQ(u32(docsum + 8 + 7 * 8), 12u);
    EXPECT_EQ(u32(docsum + 8 + 7 * 8 + 4), 167u);
}

// A workbook too big for one FAT sector chains its sectors through several.
TEST(CompoundFile, ManyFatSectors) {
    celltable t;
    for (int r = 0; r < 20000; r++) t.set_text(r, 0, "row " + std::to_string(r));
    const auto f = t.write_xls();
    const uint32_t nfat = u32(&f[44]);
    ASSERT_GT(nfat, 1u);
    const size_t sectors = (f.size() - 512) / 512;
    EXPECT_GE(nfat * 128, sectors);
    // One FAT sector fewer would not cover the file, so the count is the smallest that does.
    EXPECT_LT((nfat - 1) * 128, sectors);
    for (uint32_t i = 0; i < nfat; i++) EXPECT_EQ(fatentry(f, u32(&f[76 + i * 4])), 0xFFFFFFFDu);
    // follow the workbook's chain to its end
    const uint8_t* dir = &f[512 + u32(&f[48]) * 512];
    // Entry 1 of the directory is the workbook; its size is at 120 and its first sector at 116.
    const uint32_t size = u32(dir + 128 + 120);
    uint32_t s = u32(dir + 128 + 116), n = 1;
    while ((s = fatentry(f, s)) != 0xFFFFFFFEu) {
        ASSERT_LT(s, sectors);
        ASSERT_LE(++n, sectors) << "the chain runs in a circle";
    }
    // Rounded up, so that 4097 bytes would need 9 sectors. The count began at 1 for the first
    // sector.
    EXPECT_EQ(n, (size + 511) / 512);
}
