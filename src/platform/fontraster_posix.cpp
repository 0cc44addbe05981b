/*
 * Turns a face request into a font file through fontconfig, loads it with FreeType and copies
 * monochrome glyph bitmaps into the caller's pixels. Opening fixes the metrics and decides whether
 * bold or slant must be imitated because the file found lacks it. Measuring and drawing then load
 * each character through the same helper, so both see the same styling. Each font owns its
 * FreeType library and face, while the fontconfig lookup is serialised by one mutex.
 */
#include "platform/fontraster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cctype>
#include <mutex>

namespace velt::platform {

namespace {

std::mutex fcmutex;  // fontconfig's configuration is shared

bool sameface(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The defaults for weight and slant stand when fontconfig's answer does not carry them, so a bold
// or italic request is then imitated.
struct match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

bool findface(std::string_view face, bool bold, bool italic, match& m) {
    std::lock_guard<std::mutex> g(fcmutex);
    if (!FcInit()) return false;
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    const std::string f(face);
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    // Both substitutions must run before the match: the first applies the configuration's aliases
    // and rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* found = FcFontMatch(nullptr, p, &r);
    FcPatternDestroy(p);
    if (!found) return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // These strings belong to the found pattern, so they are copied before it is destroyed.
        m.file = reinterpret_cast<const char*>(file);
        // A collection file holds several faces; the index tells FreeType which one, 0 being the
        // first.
        if (FcPatternGetInteger(found, FC_INDEX, 0, &m.index) != FcResultMatch) m.index = 0;
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
            m.family = reinterpret_cast<const char*>(family);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
    }
    FcPatternDestroy(found);
    return ok;
}

class freetypefont final : public rasterfont {
public:
    ~freetypefont() override {
        // The face goes first, since closing the library would destroy its faces as well.
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }

    // A step that fails just returns false: the destructor releases whatever was made up to then,
    // as the handles start out null.
    bool open(std::string_view face, int height, bool bold, bool italic) {
        match m;
        if (!findface(face, bold, italic, m)) return false;
        if (FT_Init_FreeType(&lib_) != 0) return false;
        if (FT_New_Face(lib_, m.file.c_str(), m.index, &face_) != 0) return false;
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(height > 0 ? height : 1)) != 0) return false;
        family_ = m.family;
        // a substitute the configuration names for the face (Liberation Mono for Courier New) is a
        // fall-back all the same: shapes and metrics are not the face's own
        fellback_ = !sameface(m.family, face);
        // Bold is imitated only when the file found is lighter than demibold; otherwise strokes
        // that are already heavy would be thickened again.
        emboldern_ = bold && m.weight < FC_WEIGHT_DEMIBOLD;
        oblique_ = italic && m.slant == FC_SLANT_ROMAN;
        const FT_Size_Metrics& sm = face_->size->metrics;
        // FreeType counts in 64ths of a pixel, and adding 63 before the shift rounds up: an
        // ascender of 840 (13.125 pixels) gives 903 >> 6 = 14. The descender is negative below the
        // baseline, hence the changed sign.
        metrics_.ascent = static_cast<int>((sm.ascender + 63) >> 6);
        metrics_.descent = static_cast<int>((-sm.descender + 63) >> 6);
        metrics_.height = metrics_.ascent + metrics_.descent;
        metrics_.maxcharwidth = static_cast<int>((sm.max_advance + 63) >> 6);
        metrics_.overhang = 0;
        return true;
    }

    const std::string& family() const override { return family_; }
    bool fellback() const override { return fellback_; }
    fontmetrics metrics() const override { return metrics_; }

    int charwidth(uint32_t code) override {
        if (!load(code, false)) return 0;
        // Adding 32 rounds to the nearest pixel: an advance of 500 (7.8 pixels) gives 532 >> 6 =
        // 8.
        return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    }

    bool draw(uint32_t code, bool oem, uint32_t* bits, int w, int h, int x, int y) override {
        if (oem) code = oemtounicode(code);
        if (!load(code, true)) return false;
        const FT_Bitmap& b = face_->glyph->bitmap;
        const int left = x + face_->glyph->bitmap_left;
        // The baseline lies ascent pixels below y, and bitmap_top is the height of the bitmap's
        // first row above it: with y 0, ascent 14 and bitmap_top 10 the first row lands at 4.
        const int top = y + metrics_.ascent - face_->glyph->bitmap_top;
        for (unsigned row = 0; row < b.rows; row++) {
            const int py = top + static_cast<int>(row);
            if (py < 0 || py >= h) continue;
            const unsigned char* line = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
            for (unsigned col = 0; col < b.width; col++) {
                const int px = left + static_cast<int>(col);
                // Glyphs may reach outside their cell, so each pixel is checked against the target
                // and those outside are dropped.
                if (px < 0 || px >= w) continue;
                // Monochrome rows hold eight pixels a byte, the leftmost in the highest bit:
                // column 10 is byte 1 shifted right by 5.
                const bool ink = b.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col >> 3] >> (7 - (col & 7))) & 1
                                                                   : line[col] >= 128;
                if (ink) bits[static_cast<size_t>(py) * w + px] = 0xFFFFFF;
            }
        }
        return true;
    }

private:
    // Leaves the character in the face's single glyph slot, where the next load overwrites it.
    // Slanting and thickening work on the outline, so they must come before the rendering; a
    // caller that only measures skips that last step.
    bool load(uint32_t code, bool render) {
        const FT_UInt index = FT_Get_Char_Index(face_, code);
        if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0) return false;
        if (oblique_) FT_GlyphSlot_Oblique(face_->glyph);
        if (emboldern_) FT_GlyphSlot_Embolden(face_->glyph);
        if (render && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO) != 0) return false;
        return true;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    std::string family_;
    bool fellback_ = false;
    bool emboldern_ = false;
    bool oblique_ = false;
    fontmetrics metrics_;
};

}  // namespace

std::unique_ptr<rasterfont> rasterfont::create(std::string_view face, int characterheight, bool bold, bool italic) {
    auto f = std::make_unique<freetypefont>();
    if (!f->open(face, characterheight, bold, italic)) return nullptr;
    return f;
}

}  // namespace velt::platform

// fontconfig's initialisation keeps two small blocks it never frees; leak checks of every
// program that draws text would report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
