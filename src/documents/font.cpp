/*
 * Turns characters into cropped coverage bitmaps on demand, caches them and blends them into
 * images. open() picks the face and fixes the sizes; drawchar() goes through glyphrequest(), which
 * draws a missing character on a scratch surface, measures its ink and stores the crop in a free
 * slot. The raster and the surface can be dropped while cached glyphs stay usable; create() brings
 * them back for the next miss. The lock must be recursive, as releaseall() and drawchar() call
 * methods that take it again.
 */
#include "documents/font.h"

#include <algorithm>

#include "codecs/image.h"
#include "foundation/log.h"

namespace velt {

namespace {

const logmodule log_{"font"};

constexpr std::string_view boldmark = " [Bold]", italicmark = " [Italic]";
constexpr std::string_view fallbackface = "Courier New";

// The "Terminal" face draws bytes of code page 437.
int oemcode(int code) {
    switch (code) {
    case 0xE4: return 0x84;
    case 0xF6: return 0x94;
    case 0xFC: return 0x81;
    case 0xC4: return 0x8E;
    case 0xD6: return 0x99;
    case 0xDC: return 0x9A;
    case 0xDF: return 0xE1;
    default: return code & 0xFF;
    }
}

}  // namespace

// Returns null when neither the face nor the fallback can be created.
std::unique_ptr<platform::rasterfont> font::makeraster(int characterheight) {
    auto r = platform::rasterfont::create(face_, characterheight, bold, italic);
    if (!r) {
        log_("no font file for %s, trying %s", face_.c_str(), std::string(fallbackface).c_str());
        r = platform::rasterfont::create(fallbackface, characterheight, bold, italic);
    }
    if (r && r->fellback()) log_("font %s falls back to %s", face_.c_str(), r->family().c_str());
    return r;
}

bool font::open(std::string_view n, int s, uint32_t now) {
    name = std::string(n.substr(0, 99));
    size = s;
    bold = n.find(boldmark) != std::string_view::npos;
    italic = n.find(italicmark) != std::string_view::npos;
    doublesize = size > doublesizeabove;
    // Cuts at whichever mark comes first; npos is the largest value, so a name without marks is
    // kept whole. "Arial [Bold] [Italic]" gives "Arial".
    face_ = name.substr(0, std::min(name.find(boldmark), name.find(italicmark)));
    while (!face_.empty() && face_.back() == ' ') face_.pop_back();

    // Large sizes are drawn at twice the size and halved afterwards, so the advances taken from
    // the raster are divided by 2 as well.
    const int wanted = doublesize ? 2 * size : size;
    characterheight_ = wanted;
    if (size >= 1 && size <= maxsize) raster_ = makeraster(characterheight_);
    if (raster_ && raster_->metrics().height > wanted) {
        // the reported height counts the leading: ask again for a smaller character
        const int reported = raster_->metrics().height;
        // Scales the request by size over reported height: for size 20 reported as 25, 400 / 25
        // asks for 16. The doubled branch yields an even number. A tiny size can come out as 0,
        // hence the max below.
        characterheight_ = doublesize ? ((size * size * 2) / reported) * 2 : (size * size) / reported;
        raster_ = makeraster(std::max(1, characterheight_));
    }
    if (!raster_) {
        releaseall();
        log_("could not load %s %d px", name.c_str(), size);
        return false;
    }
    const platform::fontmetrics m = raster_->metrics();
    cellwidth = m.maxcharwidth + m.overhang;
    height = m.height;
    ascent = m.ascent;
    descent = m.descent;
    surfacew_ = cellwidth * 10 + 200;
    surfaceh_ = height + 100;
    surface_.assign(static_cast<size_t>(surfacew_) * surfaceh_, 0);
    spacewidth = doublesize ? raster_->charwidth(' ') / 2 : raster_->charwidth(' ');
    log_("font opened %s %d => %dx%d spacewidth=%d", name.c_str(), size, cellwidth, height, spacewidth.load());
    lastuse = now;
    lastgdiuse = now;
    glyphs_.clear();
    glyphs_.resize(maxglyphs);
    return true;
}

// Needs an earlier open(), whose character height and surface size it reuses without measuring
// again.
bool font::create(uint32_t now) {
    log_("reopen %s", name.c_str());
    raster_ = makeraster(std::max(1, characterheight_));
    if (!raster_) return false;
    surface_.assign(static_cast<size_t>(surfacew_) * surfaceh_, 0);
    lastgdiuse = now;
    return true;
}

void font::releasegdi() {
    std::lock_guard g(lock);
    raster_.reset();
    surface_.clear();
    surface_.shrink_to_fit();
}

void font::releaseall() {
    std::lock_guard g(lock);
    releasegdi();
    glyphs_.clear();
    index_.clear();
    glyphbytes = 0;
    spacewidth = cellwidth = height = ascent = descent = 0;
}

const glyph* font::glyphat(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= glyphs_.size()) return nullptr;
    return glyphs_[index].get();
}

// Returns the glyph's slot, or -1 when the slots are full, the raster cannot be had or drawing
// fails. Nothing is evicted here. A cache hit updates lastuse but not lastgdiuse, which follows
// the use of the raster.
int font::glyphrequest(int code, uint32_t now) {
    lastuse = now;
    std::lock_guard g(lock);
    if (const auto it = index_.find(code); it != index_.end()) return static_cast<int>(it->second);
    const auto freeslot = std::find(glyphs_.begin(), glyphs_.end(), nullptr);
    if (freeslot == glyphs_.end()) return -1;
    const size_t slot = static_cast<size_t>(freeslot - glyphs_.begin());

    lastgdiuse = now;
    if (!raster_ && !create(now)) return -1;
    const int W = surfacew_, H = surfaceh_;
    std::fill(surface_.begin(), surface_.end(), 0);
    const bool oem = face_.starts_with("Terminal");
    if (!raster_->draw(static_cast<uint32_t>(oem ? oemcode(code) : code), oem, surface_.data(), W, H, cellx, 0)) {
        log_("^error TextOutW");
        return -1;
    }
    auto gl = std::make_unique<glyph>();
    gl->code = code;
    gl->advance = raster_->charwidth(static_cast<uint32_t>(code));
    if (doublesize) gl->advance /= 2;

    auto ink = [&](int x, int y) { return surface_[static_cast<size_t>(y) * W + x] != 0; };
    // The start values double as "not found": a character without ink, such as a space, ends with
    // left = W and right = 0.
    int left = W, right = 0, top = -1, bottom = 0;
    for (int x = 0; x < W && left == W; x++)
        for (int y = 0; y < H; y++)
            if (ink(x, y)) {
                left = x;
                break;
            }
    for (int x = W - 1; x >= cellx && right == 0; x--)
        for (int y = 0; y < H; y++)
            if (ink(x, y)) {
                right = x;
                break;
            }
    // Doubled glyphs test even rows only, which keeps top / 2 exact. With margin 2, first ink in
    // row 5 gives top 6, then 4, so the skipped row is still inside and yoffset is 2.
    for (int y = 0; y < H && top < 0; y += doublesize ? 2 : 1)
        for (int x = 0; x < W; x++)
            if (ink(x, y)) {
                top = y;
                break;
            }
    if (top < 0) top = doublesize ? (H + 1) / 2 * 2 : H;
    for (int y = H - 1; y >= 1 && bottom == 0; y--)
        for (int x = 0; x < W; x++)
            if (ink(x, y)) {
                bottom = y;
                break;
            }
    int gw, gh;
    const bool small = size < 13;
    const int margin = small ? 1 : 2;
    top = std::max(top - margin, 0);
    bottom = std::max(bottom + margin, 2);
    gw = right - left + 2 * margin;
    gh = bottom - top + 2 * margin;
    // Without ink the differences are negative; the minimum keeps the size positive, so a space is
    // cached like the rest and has its advance.
    gw = std::max(gw, 2);
    gh = std::max(gh, 2);

    image im;
    if (!im.open(gw, gh, "fontchar", 0)) return -1;
    const int shift = small ? 0 : 1;
    for (int y = top; y <= bottom && y < H; y++)
        for (int x = left; x <= right && x < W; x++)
            if (ink(x, y)) im.setpixel(x - left + shift, y - top + shift, surface_[static_cast<size_t>(y) * W + x]);
    if (doublesize) im.halve();

    gl->width = im.width;
    gl->height = im.height;
    gl->coverage.resize(static_cast<size_t>(im.width) * im.height);
    for (size_t i = 0; i < gl->coverage.size(); i++) gl->coverage[i] = static_cast<uint8_t>(im.pixels[i] & 0xFF);
    glyphbytes += gl->width * gl->height;
    if (glyphbytes > glyphbyteslog) log_("%s %d usedmem=%d", name.c_str(), size, glyphbytes);
    // Offsets are relative to the pen position. The character was drawn at cellx, so ink to the
    // left of that gives a negative xoffset.
    gl->yoffset = doublesize ? top / 2 : top;
    gl->xoffset = doublesize ? (left - cellx) / 2 : left - cellx;
    log_("added %s %d %x %c %dx%d", name.c_str(), size, code, code, gl->width, gl->height);
    // Stored only after the steps that can fail, so a failure leaves the slot free and the code
    // out of the index.
    glyphs_[slot] = std::move(gl);
    index_[code] = slot;
    return static_cast<int>(slot);
}

// Measures without making a glyph, so asking for a width takes no slot.
int font::charwidth(int code, uint32_t now) {
    lastuse = now;
    std::lock_guard g(lock);
    if (const auto it = index_.find(code); it != index_.end()) return glyphs_[it->second]->advance;
    if (!raster_ && !create(now)) return 0;
    const int w = raster_->charwidth(static_cast<uint32_t>(code));
    return doublesize ? w / 2 : w;
}

int font::drawchar(image& im, int code, int x, int y, uint32_t colour, uint32_t now) {
    constexpr int tabspaces = 4;
    switch (code) {
    case 0:
    case '\r':
    case '\n': return 0;
    case 0xA0: return spacewidth;
    case '\t': return tabspaces * spacewidth.load();
    case 0x84:
    // The Windows-1252 opening quotes share the glyph of the straight quote.
    case 0x93: code = '"'; break;
    default: break;
    }
    // Held until the blending is done, or releaseall() on another thread could free the glyph in
    // use.
    std::lock_guard g(lock);
    const glyph* gl = glyphat(glyphrequest(code, now));
    if (!gl || gl->coverage.empty()) return 0;
    for (int row = 0; row < gl->height; row++)
        for (int col = 0; col < gl->width; col++) {
            const uint8_t b = gl->coverage[static_cast<size_t>(row) * gl->width + col];
            if (b) im.blendpixel(b, x + col + gl->xoffset, y + row + gl->yoffset, colour);
        }
    return gl->advance;
}

}  // namespace velt
