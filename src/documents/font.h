// font: one rasterised font (face, pixel size, bold, italic) with its glyph cache. Glyphs are
// rendered by the platform's rasteriser once, cut to their ink box and kept as 8-bit coverage
// maps; fonts above 20 pixels are rendered at double size and halved, which smooths them.
// The rasteriser's resources are released when idle (releasegdi) and come back on demand.
// All members are guarded by `lock`; the font manager hands fonts out as shared pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fontraster.h"

namespace velt {

class image;

struct glyph {
    int code = 0;                   // a 16-bit unit
    std::vector<uint8_t> coverage;  // width * height, 0 = no ink, 255 = full ink
    int xoffset = 0, yoffset = 0;   // bitmap's top-left relative to the cell's top-left (the pen)
    int width = 0, height = 0;
    int advance = 0;
};

class font {
public:
    static constexpr size_t maxglyphs = 1000;
    static constexpr int doublesizeabove = 20;
    static constexpr int maxsize = 256;  // pixels; beyond this the rendering surface grows past reason
    static constexpr int glyphbyteslog = 100000;
    static constexpr int cellx = 100;  // where a character's cell starts on the surface

    font() = default;
    font(const font&) = delete;
    font& operator=(const font&) = delete;

    // Opens the face named by name (" [Bold]", " [Italic]" marks the style) at size pixels;
    // false leaves the record empty apart from name and size.
    bool open(std::string_view name, int size, uint32_t now);
    // Index of the cached glyph, rendering it first when needed; -1 when the cache is full or
    // the character cannot be drawn.
    int glyphrequest(int code, uint32_t now);
    const glyph* glyphat(int index) const;
    // Advance width used for wrapping (halved with double size).
    int charwidth(int code, uint32_t now);
    // Blends the character into the image with its cell at (x, y); returns the advance.
    int drawchar(image& im, int code, int x, int y, uint32_t colour, uint32_t now);

    bool hasgdi() {
        std::lock_guard g(lock);
        return raster_ != nullptr;
    }
    void releasegdi();
    void releaseall();

    std::string name;
    int size = 0;
    bool bold = false, italic = false;
    std::atomic<int> spacewidth{0};
    std::atomic<bool> wrap{true};
    int glyphbytes = 0;
    bool doublesize = false;
    // read by the manager's purge while other threads draw
    std::atomic<uint32_t> lastuse{0};
    std::atomic<uint32_t> lastgdiuse{0};
    int cellwidth = 0, height = 0, ascent = 0, descent = 0;
    // Recursive: measuring and drawing render a missing glyph through glyphrequest, which locks too.
    std::recursive_mutex lock;

private:
    bool create(uint32_t now);
    std::unique_ptr<platform::rasterfont> makeraster(int characterheight);

    std::unique_ptr<platform::rasterfont> raster_;
    std::vector<uint32_t> surface_;
    int surfacew_ = 0, surfaceh_ = 0;
    std::vector<std::unique_ptr<glyph>> glyphs_;
    std::unordered_map<int, size_t> index_;
    // kept to create the same font again after a release
    std::string face_;
    int characterheight_ = 0;
};

}  // namespace velt
