// Format notes: a property set stream is a 48-byte header naming one section by format id and offset;
// the section holds its size, the property count, (id, offset) pairs and the typed values, offsets
// counted from the section start.
#include "documents/propertysets.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "documents/bytewriter.h"
#include "foundation/version.h"

namespace velt {

namespace {

namespace vt {
// The vector types are the element type plus 0x1000: 0x101E is a vector of 0x1E strings.
constexpr uint32_t i2 = 2, i4 = 3, lpstr = 0x1E, boolean = 0x0B, filetime = 0x40, lpstrvector = 0x101E,
                   variantvector = 0x100C;
}

// The first three fields of the id are stored with their low byte first, the last eight bytes in
// plain order.
constexpr const char* summaryfmtid = "e0859ff2f94f6810ab9108002b27b3d9";  // F29F85E0-4FF9-1068-AB91-08002B27B3D9
constexpr const char* docsummaryfmtid = "02d5cdd59c2e1b10939708002b2cf9ae";  // D5CDD502-2E9C-101B-9397-08002B2CF9AE
// The header written by propertyset: 2 + 2 + 4 + 16 + 4 + 16 + 4 bytes.
constexpr uint32_t sectionoffset = 48;
constexpr uint16_t codepage1252 = 1252;

// The function writes the type code as well as the value, so propertyset needs to know neither.
struct property {
    uint32_t id;
    std::function<void(bytewriter&)> value;
};

// The bare string without a type code, as vector elements need it. The size includes the
// terminating zero and must be larger than the text, or the padding count would wrap round.
void lpstr(bytewriter& b, std::string_view s, size_t size) {
    b.u32(static_cast<uint32_t>(size));
    b.text(s);
    b.zeros(size - s.size());
}

// A text with its terminating zero, padded to whole 4-byte units.
void lpstr(bytewriter& b, std::string_view s) {
    b.u32(vt::lpstr);
    // Seven characters take 8 bytes, eight take 12.
    lpstr(b, s, (s.size() + 1 + 3) / 4 * 4);
}

// Seconds since 1970 as 100-nanosecond units since 1601.
uint64_t filetimeof(std::time_t t) {
    constexpr uint64_t from1601 = 11644473600ull, unitspersecond = 10000000ull;
    return (static_cast<uint64_t>(t) + from1601) * unitspersecond;
}

// The section size is that of the values, rounded up to whole 4-byte units, and at least `minsize`.
std::vector<uint8_t> propertyset(const char* fmtid, uint32_t minsize, const std::vector<property>& props) {
    bytewriter b;
    b.hex("feff");
    b.u16(0);
    b.hex("06010200");
    b.zeros(16);
    b.u32(1);
    b.hex(fmtid);
    b.u32(sectionoffset);

    // The offsets stand before the values, so the values are collected apart and appended once
    // their positions are known.
    bytewriter values;
    std::vector<uint32_t> offsets;
    // Size and count take 8 bytes and each pair another 8: with seven properties the values start
    // at 64.
    const uint32_t valuesstart = 8 + 8 * static_cast<uint32_t>(props.size());
    for (const property& p : props) {
        offsets.push_back(valuesstart + static_cast<uint32_t>(values.size()));
        p.value(values);
    }
    const uint32_t sectionsize = std::max(minsize, (valuesstart + static_cast<uint32_t>(values.size()) + 3) / 4 * 4);
    b.u32(sectionsize);
    b.u32(static_cast<uint32_t>(props.size()));
    for (size_t i = 0; i < props.size(); i++) {
        b.u32(props[i].id);
        b.u32(offsets[i]);
    }
    b.raw(values.bytes().data(), values.size());
    // Fills the section up to its stated size, which covers both the rounding and the minimum.
    b.zeros(sectionoffset + sectionsize - b.size());
    return std::move(b.bytes());
}

void codepage(bytewriter& b) {
    b.u32(vt::i2);
    b.u16(codepage1252);
    // Pads the 16-bit value to a 4-byte unit.
    b.u16(0);
}

void i4(bytewriter& b, uint32_t v) {
    b.u32(vt::i4);
    b.u32(v);
}

void boolfalse(bytewriter& b) {
    b.u32(vt::boolean);
    b.u32(0);
}

void filetime(bytewriter& b, uint64_t t) {
    b.u32(vt::filetime);
    b.u64(t);
}

}  // namespace

std::vector<uint8_t> summaryinformation(std::time_t made) {
    // Computed once and captured by value, so properties 12 and 13 carry the same time.
    const uint64_t when = filetimeof(made);
    auto author = [](bytewriter& b) { lpstr(b, programname); };
    return propertyset(summaryfmtid, 0,
                       {
                           {1, codepage},
                           {4, author},
                           {8, author},
                           {18, [](bytewriter& b) { lpstr(b, programnameversion()); }},
                           {12, [when](bytewriter& b) { filetime(b, when); }},
                           {13, [when](bytewriter& b) { filetime(b, when); }},
                           {19, [](bytewriter& b) { i4(b, 0); }},
                       });
}

std::vector<uint8_t> documentsummaryinformation() {
    // The section is at least 208 bytes long, padded with zeros when the values need less.
    return propertyset(docsummaryfmtid, 208,
                       {
                           {1, codepage},
                           {23, [](bytewriter& b) { i4(b, 0x000E0000); }},
                           {11, boolfalse},
                           {16, boolfalse},
                           {19, boolfalse},
                           {22, boolfalse},
                           {13,
                            [](bytewriter& b) {
                                b.u32(vt::lpstrvector);
                                b.u32(3);
                                // The elements follow each other without padding: eight characters
                                // and a zero make 9.
                                for (const char* s : {"Tabelle1", "Tabelle2", "Tabelle3"}) lpstr(b, s, 9);
                            }},
                           {12,
                            [](bytewriter& b) {
                                b.u32(vt::variantvector);
                                // Two elements, a heading and the number of parts under it, each
                                // with its own type code.
                                b.u32(2);
                                b.u32(vt::lpstr);
                                // One byte per character in code page 1252, as property 1
                                // declares: 14 characters and a zero make 15.
                                lpstr(b, "Arbeitsbl\xE4tter", 15);
                                // Must equal the number of names in property 13.
                                i4(b, 3);
                            }},
                       });
}

}  // namespace velt
