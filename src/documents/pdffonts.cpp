/*
 * Resolves font names, measures text and converts it for the PDF base fonts. A stored font name is
 * first folded by pdf_resolvefont into a family name with an optional "-Bold", and that resolved
 * name is the key to both the width tables and the F-numbers. Text goes from UTF-8 to one-byte
 * codes through pdf_towinansi, and pdf_textwidth sums the table entries of those bytes, so the
 * conversion has to come before the measuring. The tables are constant, and the functions share no
 * other state than the log.
 */
#include "documents/pdffonts.h"

#include <algorithm>
#include <cctype>

#include "foundation/log.h"
#include "foundation/text.h"

namespace velt {

namespace {

const logmodule log_{"pdfp"};

// Advance widths of codes 32 to 255 in thousandths of the font size (the standard metrics of the
// PostScript base fonts, by WinAnsi glyph; Symbol by its built-in encoding). Courier is 600 throughout.
constexpr uint16_t helvetica[224] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 350,
    556, 350, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,
    350, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 350, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 578, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};
// The index is the code minus 32, with sixteen codes to a row. "A" is code 65, so index 33, the
// second entry of the third row: 722.
constexpr uint16_t helveticabold[224] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 350,
    556, 350, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,
    350, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 350, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};
constexpr uint16_t times[224] = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541, 350,
    500, 350, 333, 500, 444, 1000, 500, 500, 333, 1000, 556, 333, 889, 350, 611, 350,
    350, 333, 333, 444, 444, 350, 500, 1000, 333, 980, 389, 333, 722, 350, 444, 722,
    250, 333, 500, 500, 500, 500, 200, 500, 333, 760, 276, 500, 564, 333, 760, 333,
    400, 564, 300, 300, 333, 510, 453, 250, 333, 300, 310, 500, 750, 750, 750, 444,
    722, 722, 722, 722, 722, 722, 889, 667, 611, 611, 611, 611, 333, 333, 333, 333,
    722, 722, 722, 722, 722, 722, 722, 564, 722, 722, 722, 722, 722, 722, 556, 500,
    444, 444, 444, 444, 444, 444, 667, 444, 444, 444, 444, 444, 278, 278, 278, 278,
    500, 500, 500, 500, 500, 500, 500, 564, 500, 500, 500, 500, 500, 500, 500, 500,
};
constexpr uint16_t timesbold[224] = {
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,
    930, 722, 667, 722, 722, 667, 611, 778, 778, 389, 500, 778, 667, 944, 722, 778,
    611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,
    333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520, 350,
    500, 350, 333, 500, 500, 1000, 500, 500, 333, 1000, 556, 333, 1000, 350, 667, 350,
    350, 333, 333, 500, 500, 350, 500, 1000, 333, 1000, 389, 333, 722, 350, 444, 722,
    250, 333, 500, 500, 500, 500, 220, 500, 333, 747, 300, 500, 570, 333, 747, 333,
    400, 570, 300, 300, 333, 601, 540, 250, 333, 300, 330, 500, 750, 750, 750, 500,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 389, 389, 389, 389,
    722, 722, 778, 778, 778, 778, 778, 570, 778, 722, 722, 722, 722, 722, 611, 556,
    500, 500, 500, 500, 500, 500, 722, 444, 444, 444, 444, 444, 278, 278, 278, 278,
    500, 556, 500, 500, 500, 500, 500, 570, 500, 556, 556, 556, 556, 500, 556, 500,
};
// Codes 127 to 159, 240 and 255 have width 0, so they add nothing to a measured text.
constexpr uint16_t symbol[224] = {
    250, 333, 713, 500, 549, 833, 778, 439, 333, 333, 500, 549, 250, 549, 250, 278,
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 549, 549, 549, 444,
    549, 722, 667, 722, 612, 611, 763, 603, 722, 333, 631, 722, 686, 889, 722, 722,
    768, 741, 556, 592, 611, 690, 439, 768, 645, 795, 611, 333, 863, 333, 658, 500,
    500, 631, 549, 549, 494, 439, 521, 411, 603, 329, 603, 549, 549, 576, 521, 549,
    549, 521, 549, 603, 439, 576, 713, 686, 493, 686, 494, 480, 200, 480, 549, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    750, 620, 247, 549, 167, 713, 500, 753, 753, 753, 753, 1042, 987, 603, 987, 603,
    400, 549, 411, 549, 549, 713, 494, 460, 549, 549, 549, 549, 1000, 603, 1000, 658,
    823, 686, 795, 987, 768, 768, 823, 768, 768, 713, 713, 713, 713, 713, 713, 713,
    768, 713, 790, 790, 890, 823, 549, 250, 713, 603, 603, 1042, 987, 603, 987, 603,
    494, 329, 790, 790, 786, 713, 384, 384, 384, 384, 384, 384, 494, 494, 494, 494,
    0, 329, 274, 686, 686, 686, 384, 384, 384, 384, 384, 384, 494, 494, 494, 0,
};

// C8 stands for eight entries, and its 28 uses fill the 224 places. An entry left out would
// silently become 0, since the array size is given.
constexpr uint16_t courier[224] = {
#define C8 600, 600, 600, 600, 600, 600, 600, 600
    C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8,
    C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8, C8,
#undef C8
};

// The position fixes the F-number: entry 0 is F1, entry 4 (Helvetica) is F5, entry 12 (Symbol) is
// F13. The functions below also use 5, 9 and 13 as plain numbers, so a change of order must be
// carried over there.
constexpr std::string_view basefonts[pdf_fontcount] = {
    "Courier",        "Courier-Bold",          "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",   "Times-Roman",     "Times-Bold",
    "Times-Italic",   "Times-BoldItalic",      "Symbol"};

std::string lower(std::string_view s) {
    std::string o(s);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes from 0x80 up would give where char is signed.
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

bool has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// Works on a lower-case copy, so the case of the stored name doesn't matter.
// "Helvetica-BoldOblique" becomes "Helvetica-Bold": the slant is dropped. "Arial-Bold" holds no
// known family and comes back as "arial-bold".
std::string pdf_resolvefont(std::string_view stored) {
    const std::string l = lower(stored);
    std::string r = l;
    if (has(l, "courier")) r = "Courier";
    if (has(l, "helvetica")) r = "Helvetica";
    if (has(l, "times")) r = "Times";
    if (has(l, "symbol")) r = "Symbol";
    // The family names start with a capital and l has none, so r differs from l exactly when a
    // family was found. Without this test an unknown name holding "-bold" would get the suffix a
    // second time.
    if (r != l && has(l, "-bold")) r += "-Bold";
    return r;
}

// The search is case-sensitive and expects the spelling pdf_resolvefont produces: "Helvetica"
// finds a table, "helvetica" gives null. Courier and Symbol have one table each, so bold makes no
// difference to them.
const uint16_t* pdf_widthtable(std::string_view resolved) {
    const bool bold = has(resolved, "-Bold");
    const uint16_t* t = nullptr;
    if (has(resolved, "Helvetica")) t = bold ? helveticabold : helvetica;
    if (has(resolved, "Times")) t = bold ? timesbold : times;
    if (has(resolved, "Courier")) t = courier;
    if (has(resolved, "Symbol")) t = symbol;
    return t;
}

// "Hi" in Helvetica at size 12 is 12 * (722 + 222) / 1000 = 11.328 points. An empty text has width
// 0 in a known font but still gives -1 in an unknown one, so callers must test for the negative
// value before adding widths up.
double pdf_textwidth(std::string_view resolved, int size, std::string_view bytes) {
    const uint16_t* t = pdf_widthtable(resolved);
    if (!t) return -1;
    double w = 0;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // The tables begin at code 32. Control characters count as zero width, and skipping them
        // keeps the index from going negative.
        if (c >= 32) w += static_cast<double>(size) * t[c - 32] / 1000.0;
    }
    return w;
}

// The name must match an entry completely, including case. The result is one more than the index,
// which leaves 0 free to mean that nothing matched.
int pdf_fontnumber(std::string_view resolved) {
    for (size_t i = 0; i < std::size(basefonts); i++)
        if (resolved == basefonts[i]) return static_cast<int>(i) + 1;
    // pdf_resolvefont yields plain "Times", while the table spells the upright face "Times-Roman".
    // "Times-Bold" is in the table and is found by the loop as 10.
    if (resolved == "Times") return 9;
    return 0;
}

// Numbers count from 1, and those outside 1 to 13 give an empty view. The other views point at
// string literals, so they stay valid for the whole run.
std::string_view pdf_basefont(int number) {
    return number >= 1 && number <= pdf_fontcount ? basefonts[number - 1] : std::string_view{};
}

// "Times" gives 9 and "arial" gives 5. "Symbol-Bold", which pdf_resolvefont can produce, is not in
// the table and ends up at 13.
int pdf_fontnumber_or_fallback(std::string_view resolved) {
    if (int n = pdf_fontnumber(resolved)) return n;
    // no resource of its own: Symbol stays Symbol, anything else is set in Helvetica
    return has(resolved, "Symbol") ? 13 : 5;
}

// Gives one byte for each code point. Values up to 0xFF pass unchanged, so the switch sees only
// the larger ones.
static unsigned char winansi(uint32_t cp) {
    if (cp <= 0xFF) return static_cast<unsigned char>(cp);
    switch (cp) {
    // Curly and low double quotes, and the combining diaeresis, are flattened to the straight
    // double quote.
    case 0x201C: case 0x201D: case 0x201E: case 0x0308: return 0x22;
    // Both single curly quotes become the plain apostrophe.
    case 0x2018: case 0x2019: return 0x27;
    // the rest of WinAnsi's 0x80 to 0x9F row, so these print as themselves
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    // The down and up triangles are replaced by "-" and "+".
    case 0x25BC: return 0x2D;
    case 0x25B2: return 0x2B;
    // Narrow spaces become an ordinary space. This includes the zero-width space, which then takes
    // up the width of a space when measured.
    case 0x2005: case 0x2009: case 0x200B: return 0x20;
    // An unknown character is logged and becomes an underscore, so it still leaves a visible mark
    // and occupies one byte.
    default:
        log_("could not convert unicode %x (%d) to ansi", cp, cp);
        return 0x5F;
    }
}

// Each step adds one byte and moves on by the length of the sequence it read, so the reserved size
// is enough. The three bytes E2 82 AC (the euro sign) become the single byte 0x80.
std::string pdf_towinansi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (const auto at = utf8at(utf8, i)) {
            out += static_cast<char>(winansi(at->first));
            i += at->second;
        } else {
            // A byte that starts no whole sequence is taken as a character of its own, so it
            // never swallows the letters after it.
            out += utf8[i++];
        }
    }
    return out;
}

}  // namespace velt
