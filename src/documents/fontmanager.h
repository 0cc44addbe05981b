// Font manager: up to 1000 fonts by (name, size), created on first use, their rasteriser
// resources released after 60 s without a new glyph and the whole font after 120 s unused
// (checked at every lookup). Text drawing into images goes through it.
//
//   int below = velt::drawtext(velt::fontmanager::instance(), "Arial [Bold]", img, 10, 5, 0x000000, 12,
//                              "Flasche 1\n22.5 °C", nullptr);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "documents/font.h"

namespace velt {

class image;

class fontmanager {
public:
    static constexpr size_t maxfonts = 1000;
    static constexpr uint32_t purgeafterms = 120000;
    static constexpr uint32_t freegdiafterms = 60000;

    using clockfn = uint32_t (*)();
    // The clock gives milliseconds since start (the program clock unless a test passes another).
    explicit fontmanager(clockfn clock = nullptr);
    ~fontmanager();

    static fontmanager& instance();

    // Slot of the font with exactly this name and size, opened when new; -1 when all slots are
    // taken. Every lookup purges idle fonts.
    int lookup(std::string_view name, int size);
    // The font in a slot; it stays usable for the holder even if it is purged meanwhile.
    std::shared_ptr<font> get(int slot);
    size_t count();
    uint32_t now() const { return clock_(); }

private:
    void purge();

    clockfn clock_;
    std::mutex lock_;  // guards slots_; taken before a font's lock
    std::vector<std::shared_ptr<font>> slots_;
};

// Draws UTF-8 text with its first cell's top-left at (x, y): LF starts a new line at x, lines
// wrap at the image's right edge. Returns the y below the text, 0 when no font could be had;
// maxx (when given) is raised to the furthest pen position.
int drawtext(fontmanager& fm, std::string_view fontname, image& im, int x, int y, uint32_t colour, int size,
             std::string_view text, int* maxx);

}  // namespace velt
