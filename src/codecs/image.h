// image: a plain 32-bit raster, pixels 0xAARRGGBB row by row from the top. The top byte is the
// alpha of pictures decoded from PNG files with alpha and 0 in everything drawn here. Images
// are owned by their user and not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// (red << 16) + (green << 8) + blue, each cut to 8 bits, plus alpha << 24.
constexpr std::uint32_t rgbcolour(int red, int green, int blue, int alpha = 0) {
    return (static_cast<std::uint32_t>(alpha & 0xFF) << 24) | (static_cast<std::uint32_t>(red & 0xFF) << 16) |
           (static_cast<std::uint32_t>(green & 0xFF) << 8) | static_cast<std::uint32_t>(blue & 0xFF);
}

class image {
public:
    static constexpr std::size_t kmaxname = 307;

    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height
    std::string name;                   // file, memfile or a label, for log lines

    // Replaces the pixels by w x h of the colour; false (and an empty image) when they cannot be had.
    bool open(int w, int h, std::string_view label, std::uint32_t colour);
    void clear();
    bool empty() const { return width == 0 || height == 0; }
    void fill(std::uint32_t colour);

    // Outside the image set and blend are ignored and get answers 0.
    void setpixel(int x, int y, std::uint32_t colour);
    std::uint32_t getpixel(int x, int y) const;
    // Each channel becomes old * (255 - alpha) / 255 + new * alpha / 255, cut to 255.
    void blendpixel(int alpha, int x, int y, std::uint32_t colour);

    void copy(const image& source);
    // The source rectangle (sx, sy, w, h) to (dx, dy); w or h 0 takes the source's size.
    void blit(const image& source, int dx, int dy, int sx = 0, int sy = 0, int w = 0, int h = 0);

    // Decodes a PNG file; with maxw not 0 fits the picture into maxw x maxh (with shrinkonly
    // only when it is bigger). False leaves the image as it was.
    bool loadfile(const std::string& path, int maxw = 0, int maxh = 0, bool shrinkonly = false);
    // Decodes PNG bytes held in memory, the label becomes the name.
    bool loadpng(std::span<const std::uint8_t> png, std::string_view label);
    // w x h pixels copied from data ("memimg").
    bool loadraw(const std::uint32_t* data, int w, int h);

    // Box-average scaling: reduction averages, enlargement repeats.
    void scale(int w, int h, bool log = false);
    // Scales to fit maxw x maxh keeping the aspect.
    void fit(int maxw, int maxh);
    // Half size by 2 x 2 averages; an odd last column or row is dropped.
    void halve();
    // Thin line including both end points.
    void line(int x0, int y0, int x1, int y1, std::uint32_t colour);

    // Decodes the PNG bytes of a memfile; "could not load memfile %s" when that fails.
    bool loadmemfile(std::string_view memfilename);
    // Stores the pixels as a PNG memfile without alpha; false when encoding fails.
    bool savepngmemfile(std::string_view memfilename, std::uint32_t lifetimems) const;
    // "data:image/png;base64,..." of the pixels; nullopt when they cannot be encoded.
    std::optional<std::string> dataurl() const;

    // PNG bytes without alpha.
    std::optional<std::vector<std::uint8_t>> png() const;
};

}  // namespace velt
