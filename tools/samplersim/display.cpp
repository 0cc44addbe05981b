/*
 * Turns key codes into moves between a status screen, a menu and item pages, and turns the current
 * screen into text and then into display memory. key() changes the state held in the object: the
 * screen, the menu cursor and the chosen program. lines() combines that state with the values of a
 * DisplayStatus, and render() draws those lines through the font into a pixel grid before packing
 * it into bytes. Both only read the state, so a key press shows up at the next render().
 */
#include "display.h"

#include <cctype>
#include <cstdio>

#include "textformat.h"

namespace samplersim {

namespace {

constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kCellWidth = 6, kCellHeight = 8;
// Integer division: 128 / 6 gives 21 cells and leaves the two rightmost pixel columns unused.
constexpr int kColumns = kDisplayWidth / kCellWidth;  // 21
constexpr int kRows = kDisplayHeight / kCellHeight;   // 8

struct Glyph {
    char c;
    uint8_t rows[kGlyphHeight];  // bit 4 is the leftmost column
};

// Upper case only: lower-case text is shown as capitals, as on the device.
constexpr Glyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},                {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},                   {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}}, {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {'=', {0, 0, 0x1F, 0, 0x1F, 0, 0}},                {'_', {0, 0, 0, 0, 0, 0, 0x1F}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},             {'*', {0, 0x04, 0x15, 0x0E, 0x15, 0x04, 0}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}}, {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {'^', {0x0C, 0x12, 0x12, 0x0C, 0, 0, 0}},  // degree sign
    // The device's own letters beyond ASCII (its texts are ISO 8859-1, one byte each).
    {'\xC4', {0x0A, 0, 0x0E, 0x11, 0x1F, 0x11, 0x11}}, {'\xD6', {0x0A, 0, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'\xDC', {0x0A, 0, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'\xDF', {0x0C, 0x12, 0x12, 0x1C, 0x12, 0x12, 0x1C}},
    {'\xC9', {0x02, 0x04, 0x1F, 0x10, 0x1E, 0x10, 0x1F}},
};
// A hollow box, drawn for characters that the font lacks, so that they stay visible and keep their
// cell.
constexpr uint8_t kUnknownGlyph[kGlyphHeight] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// Finds the rows for a Latin-1 byte after folding it to a capital: 0xE4 becomes 0xC4, and 'a'
// becomes 'A' through toupper. The result points into static tables and is never null.
const uint8_t* glyph_rows(char c) {
    // The unsigned value is needed twice: plain char may be negative for bytes above 0x7F, which
    // would break the range test and is not a valid argument for toupper.
    const auto b = static_cast<unsigned char>(c);
    // Latin-1 small letters sit 0x20 above their capitals (not the sharp s nor the division sign).
    char u = b >= 0xE0 && b != 0xF7 && b != 0xFF ? char(b - 0x20) : char(std::toupper(b));
    for (const Glyph& g : kFont)
        if (g.c == u) return g.rows;
    return kUnknownGlyph;
}

// The position in this list is the menu cursor value. The page switch in lines() and the test for
// item 0 in key() rely on this order, so moving an entry means changing them too. With the title
// above them, at most seven entries fit on the eight rows.
constexpr const char* kMenu[] = {"PROGRAMME", "SPEICHER", "FLASCHEN", "NETZWERK", "UHR", "INFO"};
constexpr int kMenuItems = int(sizeof kMenu / sizeof kMenu[0]);

// Formats hundredths as a decimal number, for example 1234 with "V" as "12.34V". The sign is
// printed separately because -5 / 100 is 0 and would lose it; -5 gives "-0.05".
std::string centi(int v, const char* unit) {
    int a = v < 0 ? -v : v;
    return fmt("%s%d.%02d%s", v < 0 ? "-" : "", a / 100, a % 100, unit);
}

}  // namespace

bool Display::key(int code) {
    switch (screen_) {
        case Screen::status:
            if (code == kKeyEnter) { screen_ = Screen::menu; return true; }
            // Esc has nowhere to go from here, but it still counts as understood.
            return code == kKeyEsc;
        case Screen::menu:
            // Adding kMenuItems - 1 steps back without a negative remainder: from item 0, (0 + 5)
            // % 6 gives 5, the last item.
            if (code == kKeyUp) cursor_ = (cursor_ + kMenuItems - 1) % kMenuItems;
            else if (code == kKeyDown) cursor_ = (cursor_ + 1) % kMenuItems;
            else if (code == kKeyEnter) screen_ = Screen::page;
            else if (code == kKeyEsc) screen_ = Screen::status;
            else if (code >= '1' && code < '1' + kMenuItems) { cursor_ = code - '1'; screen_ = Screen::page; }
            else return false;
            return true;
        case Screen::page:
            // The cursor is kept, so the menu reopens on the item just left.
            if (code == kKeyEsc) { screen_ = Screen::menu; return true; }
            if (cursor_ == 0 && (code == kKeyLeft || code == kKeyRight)) {
                // Programs run from 1 to 12 and wrap at both ends. Right from 12 gives 12 % 12 + 1
                // = 1; left from 1 gives 11 % 12 + 1 = 12, and left from 5 gives 15 % 12 + 1 = 4.
                program_ = code == kKeyRight ? program_ % 12 + 1 : (program_ + 10) % 12 + 1;
                return true;
            }
            return false;
    }
    return false;
}

std::string Display::screen() const {
    switch (screen_) {
        case Screen::status: return "status";
        case Screen::menu: return "menu";
        case Screen::page: return std::string("page ") + kMenu[cursor_];
    }
    return "";
}

// Builds the text from the top row down. The result has at most kRows lines of at most kColumns
// bytes, which render() needs to stay inside its pixel grid.
std::vector<std::string> Display::lines(const DisplayStatus& s) const {
    std::vector<std::string> L;
    const DateTime& t = s.now;
    if (screen_ == Screen::status) {
        L.push_back(s.name.empty() ? "SK4" : s.name);
        L.push_back(fmt("%02d.%02d.%04d  %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second));
        L.push_back(s.active_program ? fmt("PROGRAMM %d AKTIV", s.active_program) : "KEIN PROGRAMM AKTIV");
        L.push_back(fmt("FLASCHE %d/%d", s.bottle, s.bottles));
        L.push_back("AKKU " + centi(s.battery_centivolt, "V"));
        L.push_back("TEMP " + centi(s.temperature_centi, "^C"));
        L.push_back("");
        L.push_back("ENT: MENU");
    } else if (screen_ == Screen::menu) {
        L.push_back("HAUPTMENU");
        // Item i lands in row i + 1, below the title; render() uses the same offset to find the
        // row to invert.
        for (int i = 0; i < kMenuItems; ++i) L.push_back(fmt("%c%d %s", i == cursor_ ? '>' : ' ', i + 1, kMenu[i]));
    } else {
        L.push_back(kMenu[cursor_]);
        switch (cursor_) {
            case 0:
                L.push_back(fmt("PROGRAMM %d", program_));
                // The list may hold fewer entries than the twelve programs that key() steps
                // through; the description line is then left out.
                if (size_t(program_ - 1) < s.programs.size()) L.push_back(s.programs[size_t(program_ - 1)]);
                L.push_back("< > WECHSELN");
                break;
            case 1: L.push_back(fmt("%d EINTRAEGE", s.events)); break;
            case 2: L.push_back(fmt("FLASCHE %d VON %d", s.bottle, s.bottles)); break;
            case 3: L.push_back("IP " + s.ip); break;
            case 4: L.push_back(fmt("%02d:%02d:%02d", t.hour, t.minute, t.second)); break;
            case 5: L.push_back("SN " + s.serial); L.push_back("FW 3.12"); break;
        }
        while (L.size() < size_t(kRows - 1)) L.push_back("");
        // The padding before this puts the hint in the bottom row, however short the page is.
        L.push_back("ESC: ZURUECK");
    }
    if (L.size() > size_t(kRows)) L.resize(size_t(kRows));
    // One byte is one character cell here, so cutting by bytes cuts by columns. A long name is the
    // likely case.
    for (auto& l : L)
        if (l.size() > size_t(kColumns)) l.resize(size_t(kColumns));
    return L;
}

// Works in two passes: text into a grid with row 0 at the top, then the grid into the device's
// byte order, which counts rows from the bottom.
std::array<uint8_t, kDisplayBytes> Display::render(const DisplayStatus& s) const {
    bool px[kDisplayHeight][kDisplayWidth] = {};
    const auto L = lines(s);
    for (size_t row = 0; row < L.size(); ++row) {
        const bool inverted = screen_ == Screen::menu && int(row) == cursor_ + 1;
        for (int col = 0; col < kColumns; ++col) {
            // Short lines are filled up with spaces, so the inverted bar of the selected menu item
            // spans all 21 cells and old text cannot remain.
            char c = col < int(L[row].size()) ? L[row][size_t(col)] : ' ';
            const uint8_t* g = glyph_rows(c);
            for (int y = 0; y < kCellHeight; ++y)
                for (int x = 0; x < kCellWidth; ++x) {
                    // The sixth column and eighth row of a cell lie outside the glyph and form the
                    // gap between characters. The bounds tests come first so that g[7] is never
                    // read. Column x = 0 takes bit 4.
                    bool on = y < kGlyphHeight && x < kGlyphWidth && (g[y] >> (kGlyphWidth - 1 - x)) & 1;
                    // Comparing with != acts as an exclusive or, so an inverted row swaps lit and
                    // unlit pixels, gaps included.
                    px[int(row) * kCellHeight + y][col * kCellWidth + x] = on != inverted;
                }
        }
    }
    std::array<uint8_t, kDisplayBytes> mem{};
    for (int k = 0; k < kDisplayBytes; ++k)
        for (int b = 0; b < 8; ++b) {
            // Page 0 is the bottom strip of eight rows. For k = 130 and b = 3 the page is 1 and
            // the column 2, so the row is 63 - (8 + 3) = 52.
            int row = kDisplayHeight - 1 - (8 * (k / kDisplayWidth) + b);
            if (px[row][k % kDisplayWidth]) mem[size_t(k)] |= uint8_t(1 << b);
        }
    return mem;
}

}  // namespace samplersim
