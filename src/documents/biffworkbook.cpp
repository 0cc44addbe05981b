// Format notes: a record is type (u16), body length (u16), body; all integers little-endian.
// Only the SST can grow past biff_maxbody; it goes on in CONTINUE records where a string's header
// never splits and a string's characters that run over start the CONTINUE with its option byte.
#include "documents/biffworkbook.h"

#include <algorithm>
#include <map>
#include <string>

#include "documents/bytewriter.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace velt {

namespace {

const logmodule log_{"mcdf"};

namespace rec {
constexpr unsigned bof = 0x0809, interfacehdr = 0x00E1, mms = 0x00C1, interfaceend = 0x00E2,
                   writeaccess = 0x005C, codepage = 0x0042, dsf = 0x0161, excel9file = 0x01C0, tabid = 0x013D,
                   fngroupcount = 0x009C, prot4rev = 0x01AF, prot4revpass = 0x01BC, window1 = 0x003D,
                   backup = 0x0040, hideobj = 0x008D, datemode = 0x0022, precision = 0x000E,
                   refreshall = 0x01B7, bookbool = 0x00DA, font = 0x0031, format = 0x041E, xf = 0x00E0,
                   style = 0x0293, useselfs = 0x0160, boundsheet = 0x0085, country = 0x008C,
                   recalcid = 0x01C1, msodrawinggroup = 0x00EB, sst = 0x00FC, cont = 0x003C,
                   bookext = 0x0863, eof = 0x000A, calccount = 0x000C, refmode = 0x000F, iteration = 0x0011,
                   delta = 0x0010, saverecalc = 0x005F, guts = 0x0080, defaultrowheight = 0x0225,
                   wsbool = 0x0081, printheaders = 0x002A, printgridlines = 0x002B, gridset = 0x0082,
                   header = 0x0014, footer = 0x0015, hcenter = 0x0083, vcenter = 0x0084, leftmargin = 0x0026,
                   rightmargin = 0x0027, topmargin = 0x0028, bottommargin = 0x0029, setup = 0x00A1,
                   defcolwidth = 0x0055, colinfo = 0x007D, dimensions = 0x0200, labelsst = 0x00FD,
                   rk = 0x027E, number = 0x0203, msodrawing = 0x00EC, window2 = 0x023E, feathdr = 0x0867;
}

// XF indices the cells use
constexpr unsigned xf_general = 0, xf_text = 15, xf_date = 21, xf_hm = 22, xf_hms = 23;

// RK integers keep 30 bits; larger values are written as NUMBER
constexpr int32_t rk_min = -(1 << 29), rk_max = (1 << 29) - 1;

constexpr const char* msodrawinggroup_hex =
    "0f0000f052000000000006f01800000000040000020000000100000001000000010000000100000033000bf012000000bf00"
    "08000800810109000008c0014000000840001ef1100000000d0000080c00000817000008f7000010";
constexpr const char* msodrawing_hex =
    "0f0002f048000000100008f00800000001000000000400000f0003f0300000000f0004f028000000010009f01000000000"
    "00000000000000000000000000000002000af0080000000004000005000000";
constexpr const char* bookext_hex = "630800000000000000000000150000000000000002";
constexpr const char* feathdr_hex = "670800000000000000000000020001ffffffff00000000";

// Collects the whole file in one buffer. Every method ends in the three-argument record(), which
// puts type and length in front of the body.
class biffstream {
public:
    bytewriter out;

    void record(unsigned type, const bytewriter& body) { record(type, body.bytes().data(), body.size()); }
    void record(unsigned type, const uint8_t* p, size_t n) {
        out.u16(type);
        // The length field has 16 bits and is not checked here; a body that can grow, such as the
        // string table, must be split by the caller.
        out.u16(static_cast<unsigned>(n));
        out.raw(p, n);
    }
    void empty(unsigned type) { record(type, nullptr, 0); }
    void u16rec(unsigned type, unsigned v) {
        bytewriter b;
        b.u16(v);
        record(type, b);
    }
    void u16listrec(unsigned type, std::initializer_list<unsigned> vs) {
        bytewriter b;
        b.u16list(vs);
        record(type, b);
    }
    void hexrec(unsigned type, const char* hex) {
        bytewriter b;
        b.hex(hex);
        record(type, b);
    }
    void f64rec(unsigned type, double d) {
        bytewriter b;
        b.f64(d);
        record(type, b);
    }
};

// BIFF8 beginning of a substream: 0x0005 workbook globals, 0x0010 worksheet
void bof(biffstream& s, unsigned substream) {
    bytewriter b;
    // 0x0600 names the BIFF8 version, and the second word tells the kind of substream.
    b.u16list({0x0600, substream, 0x0DBB, 0x07CC});
    b.u32(0);
    b.u32(6);
    s.record(rec::bof, b);
}

// A 16-bit length, an option byte of 0 for one byte per character, then the text. Only plain ASCII
// may be passed, as the bytes are written unconverted.
void longstring(bytewriter& b, std::string_view ascii) {
    b.u16(static_cast<unsigned>(ascii.size()));
    b.u8(0);
    b.text(ascii);
}

// Splits the SST body over CONTINUE records at the record limit.
class sstwriter {
public:
    explicit sstwriter(biffstream& s) : s_(s) {}

    // Must be called once before the first string, because the two counts lead the table. Cells
    // "A", "B", "A" give a total of 3 and 2 distinct strings.
    void head(uint32_t total, uint32_t distinct) {
        cur_.u32(total);
        cur_.u32(distinct);
    }

    void string(const std::u16string& units) {
        const size_t n = std::min(units.size(), biff_maxstring);
        // One unit above 0x7E makes the whole string two bytes wide: "m³" takes 3 header bytes and
        // 4 for its characters, "ml" only 3 and 2.
        const bool wide = std::any_of(units.begin(), units.begin() + n, [](char16_t u) { return u > 0x7E; });
        const size_t cs = wide ? 2 : 1;
        // the 3-byte header and at least one character stay together
        if (room() < 3 + (n ? cs : 0)) flush();
        cur_.u16(static_cast<unsigned>(n));
        cur_.u8(wide ? 1 : 0);
        size_t i = 0;
        while (i < n) {
            // Counts whole characters only: with 5 bytes left, a wide string gets 2 more
            // characters and one byte stays unused.
            size_t fit = room() / cs;
            if (fit == 0) {
                // The characters did not all fit. After the flush the new body starts with the
                // option byte, and the next turn works out the room again, so the loop always
                // moves on.
                flush();
                cur_.u8(wide ? 1 : 0);
                continue;
            }
            for (size_t e = std::min(n, i + fit); i < e; i++) {
                if (wide)
                    cur_.u16(units[i]);
                else
                    cur_.u8(units[i]);
            }
        }
    }

    // Writes what is still collected; without this call the last piece of the table would be
    // missing. With no strings at all it still writes the two counts.
    void finish() { flush(); }

private:
    // The subtraction is unsigned and relies on cur_ never growing past the limit, which string()
    // ensures by asking for room before it writes.
    size_t room() const { return biff_maxbody - cur_.size(); }
    void flush() {
        // The first piece goes out as SST and all later ones as CONTINUE. The body is then
        // emptied, so room() starts from the full limit again.
        s_.record(first_ ? rec::sst : rec::cont, cur_);
        first_ = false;
        cur_.bytes().clear();
    }
    biffstream& s_;
    bytewriter cur_;
    bool first_ = true;
};

// The program that wrote the file, padded with spaces to the record's fixed length.
void writeaccess(biffstream& s) {
    constexpr size_t writeaccesslen = 112;
    bytewriter w;
    w.u16(4);
    w.u8(0);
    w.text("Calc");
    // Length, option byte and "Calc" take 2 + 1 + 4 = 7 bytes, so 105 spaces follow.
    w.fill(writeaccesslen - w.size(), 0x20);
    s.record(rec::writeaccess, w);
}

// Four Arial fonts of 10 points; the first of the Swiss family.
void fonts(biffstream& s) {
    for (int i = 0; i < 4; i++) {
        bytewriter f;
        // The height is in twentieths of a point, so 200 is 10 points; 400 is the normal weight.
        f.u16list({200, 0, 0x7FFF, 400, 0});
        f.u8(0);             // underline
        f.u8(i == 0 ? 2 : 0);  // family
        f.u8(0);
        f.u8(0);
        // The number of characters in "Arial", followed by the option byte for two-byte
        // characters. Another font name needs another count here.
        f.u8(5);
        f.u8(1);
        for (char c : std::string_view("Arial")) f.u16(static_cast<unsigned char>(c));
        s.record(rec::font, f);
    }
}

// The number formats the cells use: general, the date and the two times.
void numberformats(biffstream& s) {
    // cellformats() refers to these numbers, so a change here has to be made there as well.
    const std::pair<unsigned, const char*> formats[] = {
        {0xA4, "GENERAL"}, {0xA5, "DD/MM/YYYY"}, {0xA6, "HH:MM"}, {0xA7, "HH:MM:SS"}};
    for (auto& [idx, fmt] : formats) {
        bytewriter f;
        f.u16(idx);
        longstring(f, fmt);
        s.record(rec::format, f);
    }
}

// The extended formats: 15 style formats, the default cell format, the style formats of the
// built-in number styles, then the cell formats of the date, the time and the time with seconds.
void cellformats(biffstream& s) {
    struct xfrow {
        unsigned font, format, type, used;
    };
    // The position in this list is the index by which cells and styles refer to a format.
    // Inserting or moving a row shifts all later ones and breaks the xf_ constants and the table
    // in styles().
    std::vector<xfrow> xfs;
    xfs.push_back({0, 0xA4, 0xFFF5, 0x00});
    for (int i = 1; i <= 2; i++) xfs.push_back({1, 0, 0xFFF5, 0xF4});
    for (int i = 3; i <= 4; i++) xfs.push_back({2, 0, 0xFFF5, 0xF4});
    for (int i = 5; i <= 14; i++) xfs.push_back({0, 0, 0xFFF5, 0xF4});
    // Index 15, the default cell format, which xf_text names and the column record also uses.
    xfs.push_back({0, 0xA4, 0x0001, 0x00});
    // These five take indexes 16 to 20, which puts the date and the two time formats at 21, 22 and
    // 23.
    for (unsigned f : {0x2B, 0x29, 0x2C, 0x2A, 0x09}) xfs.push_back({1, f, 0xFFF5, 0xF0});
    xfs.push_back({0, 0xA5, 0x0001, 0x04});
    xfs.push_back({0, 0xA6, 0x0001, 0x04});
    xfs.push_back({0, 0xA7, 0x0001, 0x04});
    for (const xfrow& x : xfs) {
        // Three words, four bytes, two double words and a last word make up the 20 bytes of a
        // BIFF8 XF record.
        bytewriter f;
        f.u16list({x.font, x.format, x.type});
        f.u8(0x20);
        f.u8(0);
        f.u8(0);
        f.u8(x.used);
        f.u32(0);
        f.u32(0);
        f.u16(0x20C0);
        s.record(rec::xf, f);
    }
}

// The built-in styles, each pointing at its style format.
void styles(biffstream& s) {
    // The first number holds the format's index in its low bits, with 0x8000 marking a built-in
    // style: 0x8010 to 0x8014 point at formats 16 to 20. The second number is the built-in style
    // itself.
    const std::pair<unsigned, unsigned> builtins[] = {{0x8000, 0}, {0x8010, 3}, {0x8011, 6},
                                                      {0x8012, 4}, {0x8013, 7}, {0x8014, 5}};
    for (auto& [ref, builtin] : builtins) {
        bytewriter f;
        f.u16(ref);
        f.u8(builtin);
        f.u8(0xFF);
        s.record(rec::style, f);
    }
}

// The one sheet's entry; returns where its offset field stands, to be patched once the sheet's
// position is known.
size_t boundsheet(biffstream& s) {
    bytewriter f;
    f.u32(0);  // sheet BOF offset, patched once the globals are written
    f.u8(0);
    f.u8(0);
    // The length of "Sheet1" in a single byte, then the option byte for one-byte characters. A
    // different name needs a different count.
    f.u8(6);
    f.u8(0);
    f.text("Sheet1");
    // The offset field is the first of the body, behind the record's 4 bytes of type and length.
    // The place has to be taken before record() makes the stream grow: a record starting at 1000
    // has its field at 1004.
    const size_t at = s.out.size() + 4;
    s.record(rec::boundsheet, f);
    return at;
}

// Writes the workbook substream from its BOF to its EOF. The order of records belongs to the
// format, so a new one cannot go just anywhere. The place of the sheet offset is handed back
// through boundsheetpos, as the offset is still unknown here.
void globals(biffstream& s, const std::vector<std::u16string>& sst, uint32_t textcells, size_t& boundsheetpos) {
    bof(s, 0x0005);
    s.u16rec(rec::interfacehdr, 0x04B0);
    s.u16rec(rec::mms, 0);
    s.empty(rec::interfaceend);
    writeaccess(s);
    // 0x04B0 is 1200, the code page number of UTF-16.
    s.u16rec(rec::codepage, 0x04B0);
    s.u16rec(rec::dsf, 0);
    s.empty(rec::excel9file);
    s.u16rec(rec::tabid, 1);
    s.u16rec(rec::fngroupcount, 14);
    s.u16rec(rec::prot4rev, 0);
    s.u16rec(rec::prot4revpass, 0);
    s.u16listrec(rec::window1, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x00D3});
    s.u16rec(rec::backup, 0);
    s.u16rec(rec::hideobj, 0);
    // 0 selects the 1900 date system, and the serial numbers in date cells have to count by it.
    s.u16rec(rec::datemode, 0);
    s.u16rec(rec::precision, 1);
    s.u16rec(rec::refreshall, 0);
    s.u16rec(rec::bookbool, 0);
    fonts(s);
    numberformats(s);
    cellformats(s);
    styles(s);
    s.u16rec(rec::useselfs, 1);
    boundsheetpos = boundsheet(s);
    s.u16listrec(rec::country, {1, 1});
    s.u16listrec(rec::recalcid, {0x01C1, 0, 0x8D54, 0x0001});
    s.hexrec(rec::msodrawinggroup, msodrawinggroup_hex);
    sstwriter w(s);
    w.head(textcells, static_cast<uint32_t>(sst.size()));
    // Strings are written in list order, since a text cell refers to its string by position.
    for (const auto& str : sst) w.string(str);
    w.finish();
    s.hexrec(rec::bookext, bookext_hex);
    s.empty(rec::eof);
}

// Writes all that stands ahead of the cells in the sheet's substream. rows and cols serve only the
// DIMENSIONS record.
void sheetheader(biffstream& s, int rows, int cols) {
    bof(s, 0x0010);
    s.u16rec(rec::calccount, 100);
    s.u16rec(rec::refmode, 1);
    s.u16rec(rec::iteration, 0);
    s.f64rec(rec::delta, 0.001);
    s.u16rec(rec::saverecalc, 1);
    s.u16listrec(rec::guts, {0, 0, 0, 0});
    s.u16listrec(rec::defaultrowheight, {0, 255});
    s.u16rec(rec::wsbool, 0x04C1);
    s.u16rec(rec::printheaders, 0);
    s.u16rec(rec::printgridlines, 0);
    s.u16rec(rec::gridset, 1);
    {
        bytewriter f;
        // Header codes: &C centres, the quoted part sets the font, &12 its size and &A inserts the
        // sheet name. In the footer, &P is the page number.
        longstring(f, "&C&\"Times New Roman,Regular\"&12&A");
        s.record(rec::header, f);
    }
    {
        bytewriter f;
        longstring(f, "&C&\"Times New Roman,Regular\"&12Page &P");
        s.record(rec::footer, f);
    }
    s.u16rec(rec::hcenter, 0);
    s.u16rec(rec::vcenter, 0);
    // Margins are in inches; 0.7875 is about 2 cm.
    s.f64rec(rec::leftmargin, 0.7875);
    s.f64rec(rec::rightmargin, 0.7875);
    s.f64rec(rec::topmargin, 1.0527777777777778);
    s.f64rec(rec::bottommargin, 1.0527777777777778);
    {
        bytewriter f;
        // Paper size 9 is A4, and 100 is the scale in percent.
        f.u16list({9, 100, 1, 1, 1, 0x0082, 300, 300});
        f.f64(0.7875);
        f.f64(0.7875);
        f.u16(1);
        s.record(rec::setup, f);
    }
    s.u16rec(rec::defcolwidth, 11);
    // The width counts 256ths of a character, so 2964 is about 11.6 characters; 15 is the default
    // cell format.
    s.u16listrec(rec::colinfo, {0, 256, 2964, 15, 0, 0});
    {
        bytewriter f;
        f.u32(0);
        // The format wants the first row and the one after the last, so a count fits as it is: 10
        // rows and 4 columns are written as 0, 10, 0, 4.
        f.u32(static_cast<uint32_t>(rows));
        f.u16(0);
        f.u16(static_cast<unsigned>(cols));
        f.u16(0);
        s.record(rec::dimensions, f);
    }
}

// The common start of every cell record. Row and column are stored in 16 bits, which is why
// biff_workbook() drops cells beyond the sheet's limits first.
void cellhead(bytewriter& f, const celltable::cell& c, unsigned xf) {
    f.u16(static_cast<unsigned>(c.row));
    f.u16(static_cast<unsigned>(c.col));
    f.u16(xf);
}

void numbercell(biffstream& s, const celltable::cell& c, unsigned xf, double v) {
    bytewriter f;
    cellhead(f, c, xf);
    f.f64(v);
    s.record(rec::number, f);
}

// Writes a whole number, or one counted in hundredths, in the compact RK form where it fits, else
// as a floating-point NUMBER. A value of 600000000 is above rk_max and takes the second way.
void rkcell(biffstream& s, const celltable::cell& c, unsigned xf, int32_t v, bool hundredths) {
    if (v < rk_min || v > rk_max) {
        numbercell(s, c, xf, hundredths ? v / 100.0 : static_cast<double>(v));
        return;
    }
    bytewriter f;
    cellhead(f, c, xf);
    // The two low bits are flags: 2 marks an integer and 1 a division by 100. 1234 in hundredths
    // becomes 1234 * 4 + 3 = 4939 and reads as 12.34. The cast comes before the shift so that
    // negative values move as plain bits.
    f.u32((static_cast<uint32_t>(v) << 2) | (hundredths ? 3u : 2u));
    s.record(rec::rk, f);
}

// Must come after the last cell, as its EOF record closes the sheet.
void sheettrailer(biffstream& s) {
    s.hexrec(rec::msodrawing, msodrawing_hex);
    bytewriter f;
    f.u16list({0x06B6, 0, 0, 0x0040, 0, 0, 0});
    f.u32(0);
    s.record(rec::window2, f);
    s.hexrec(rec::feathdr, feathdr_hex);
    s.empty(rec::eof);
}

}  // namespace

// Builds the file in two passes over the cells. The first collects the distinct strings, because
// their table stands in the globals ahead of the sheet; the second writes the cell records.
std::vector<uint8_t> biff_workbook(const celltable& table) {
    // cells a sheet cannot address are left out
    std::vector<const celltable::cell*> cells;
    size_t dropped = 0;
    for (const celltable::cell* c : table.positions()) {
        // Rows and columns count from 0, so an index equal to the limit is already outside.
        if (c->row < biff_maxrows && c->col < biff_maxcols)
            cells.push_back(c);
        else
            dropped++;
    }
    if (dropped) log_("%zu cells outside the sheet's %d rows and %d columns left out", dropped, biff_maxrows, biff_maxcols);
    // The size is cut in the same way, so DIMENSIONS does not announce rows or columns that were
    // left out.
    const int rows = std::min(table.rows(), biff_maxrows), cols = std::min(table.cols(), biff_maxcols);

    std::vector<std::u16string> sst;
    // The keys are views of the cells' texts, not copies, so the table must not change while this
    // runs.
    std::map<std::string_view, uint32_t> index;
    // Runs parallel to cells; entries of cells without text stay 0 and are not read.
    std::vector<uint32_t> sstindex(cells.size());
    uint32_t textcells = 0;
    for (size_t i = 0; i < cells.size(); i++) {
        if (cells[i]->type != celltable::celltype::text) continue;
        textcells++;
        // A new text gets the next free position, a repeated one keeps its first: "A", "B", "A"
        // give 0, 1, 0. Only new texts are converted to UTF-16.
        auto [it, fresh] = index.try_emplace(cells[i]->text, static_cast<uint32_t>(sst.size()));
        if (fresh) sst.push_back(utf8to16(cells[i]->text));
        sstindex[i] = it->second;
    }

    biffstream s;
    size_t boundsheetpos = 0;
    globals(s, sst, textcells, boundsheetpos);
    // The globals are complete, so the current size is exactly where the sheet's BOF will stand.
    // This must come before sheetheader() writes.
    s.out.put_u32_at(boundsheetpos, static_cast<uint32_t>(s.out.size()));
    sheetheader(s, rows, cols);
    for (size_t i = 0; i < cells.size(); i++) {
        const celltable::cell& c = *cells[i];
        switch (c.type) {
        case celltable::celltype::text: {
            bytewriter f;
            cellhead(f, c, xf_text);
            f.u32(sstindex[i]);
            s.record(rec::labelsst, f);
            break;
        }
        case celltable::celltype::integer: rkcell(s, c, xf_general, c.value, false); break;
        case celltable::celltype::hundredths: rkcell(s, c, xf_general, c.value, true); break;
        // A time is a fraction of a day: 06:30 is 390 / 1440.0, about 0.2708. The floating-point
        // divisor keeps the fraction.
        case celltable::celltype::time_hm: numbercell(s, c, xf_hm, (c.a * 60 + c.b) / 1440.0); break;
        case celltable::celltype::time_hms:
            numbercell(s, c, xf_hms, (c.a * 3600 + c.b * 60 + c.c) / 86400.0);
            break;
        // A date is stored as a whole day number; only the format xf_date makes it show as a date.
        case celltable::celltype::date: rkcell(s, c, xf_date, celltable::dateserial(c.a, c.b, c.c), false); break;
        }
    }
    sheettrailer(s);
    // Hands over the stream's buffer without copying it; the stream is not used again.
    return std::move(s.out.bytes());
}

}  // namespace velt
