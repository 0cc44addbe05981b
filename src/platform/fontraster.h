// Glyph rasteriser of the platform: non-antialiased fonts of a face, weight, slant and pixel
// character height; their metrics and advance widths; drawing one character white on black into
// a 32-bit bitmap. On Linux: fontconfig picks the face's file (metric-compatible substitutes such
// as Liberation Mono for "Courier New"), FreeType renders it monochrome.
// A rasterfont is used by one thread at a time; different fonts may be used at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velt::platform {

struct fontmetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int maxcharwidth = 0;
    int overhang = 0;
};

class rasterfont {
public:
    virtual ~rasterfont() = default;

    // Null when no font file can be had for the face at all. characterheight is the em height
    // in pixels (a negative GDI height).
    static std::unique_ptr<rasterfont> create(std::string_view face, int characterheight, bool bold, bool italic);

    // The family fontconfig chose, and whether it differs from the face asked for.
    virtual const std::string& family() const = 0;
    virtual bool fellback() const = 0;

    virtual fontmetrics metrics() const = 0;
    // Advance of a character in pixels (0 for characters the face lacks).
    virtual int charwidth(uint32_t code) = 0;
    // Draws the character with its cell's top-left corner at (x, y) into a top-down w x h
    // bitmap: ink pixels become 0xFFFFFF, others stay as they are. oem: code is a byte of
    // code page 437. False when the character cannot be rendered.
    virtual bool draw(uint32_t code, bool oem, uint32_t* bits, int w, int h, int x, int y) = 0;
};

// A byte of code page 437 as its Unicode character (bytes below 0x80 stand for themselves).
uint32_t oemtounicode(uint32_t code);

}  // namespace velt::platform
