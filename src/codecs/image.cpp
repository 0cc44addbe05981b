/*
 * Holds a picture in memory and draws on it, scales it and turns it into PNG bytes and back.
 * Pictures come in through open, or through loadpng, which the file and memfile loaders share;
 * they leave through png(), which feeds both the memfile and the data URL. Methods index pixels by
 * width and height, so the three must change together: the decoders and scalers build a new buffer
 * first and swap it in at the end. Single-pixel access checks the bounds, and blit and line rely
 * on that for clipping.
 */
#include "codecs/image.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "codecs/dataurl.h"
#include "codecs/pngmem.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/memfile.h"

namespace velt {

namespace {

const logmodule log_{"img "};

constexpr int kscaleunit = 100000;  // fixed-point unit of the scaling accumulator
constexpr int kmaxalpha = 255;

// Channel sums of a run of pixels: red, green, blue and the top byte separately.
struct boxsum {
    // A 32-bit sum takes 16843009 pixels of channel value 255 before it would wrap.
    std::uint32_t c[4] = {};
    std::uint32_t count = 0;
    void add(std::uint32_t px) {
        for (int i = 0; i < 4; i++) c[i] += (px >> (8 * i)) & 0xFF;
        count++;
    }
    // Needs at least one add() before it, as it divides by count. Each channel rounds down: 255
    // and 0 average to 127.
    std::uint32_t average() const {
        std::uint32_t px = 0;
        for (int i = 0; i < 4; i++) px |= (c[i] / count) << (8 * i);
        return px;
    }
};

// One pass of the running box average along a line of n source pixels (stride apart) into
// m target pixels.
void scaleline(const std::uint32_t* src, std::size_t srcstride, int n, std::uint32_t* dst,
               std::size_t dststride, int m) {
    // Each source pixel adds step to acc, and a full unit in acc completes one target pixel. For
    // n=4, m=2 the step is 50000, so every second source pixel writes the average of two. For n=2,
    // m=4 it is 200000, so each source pixel is written twice.
    const std::int64_t step = std::int64_t{m} * kscaleunit / n;
    std::int64_t acc = 0;
    int out = 0;
    boxsum sum;
    for (int i = 0; i < n; i++) {
        sum.add(src[i * srcstride]);
        acc += step;
        bool wrote = false;
        while (acc > kscaleunit - 1) {
            if (out < m) dst[out++ * dststride] = sum.average();
            acc -= kscaleunit;
            wrote = true;
        }
        // The run starts afresh only after a write; until then the source pixels keep gathering in
        // sum.
        if (wrote) sum = boxsum{};
    }
    // The division for step rounds down, which can leave the last unit just short and its target
    // unwritten. For n=3, m=4 the step is 133333: three targets are written, acc ends at 99999,
    // and the fourth takes the last source pixel.
    if (acc != 0) dst[(m - 1) * dststride] = src[(n - 1) * srcstride];
}

std::string cutname(std::string_view label) {
    return std::string(label.substr(0, image::kmaxname));
}

}  // namespace

bool image::open(int w, int h, std::string_view label, std::uint32_t colour) {
    // Clearing first means that a failure below leaves an empty image. The label must therefore
    // not view this image's own name, which is emptied here before cutname reads it.
    clear();
    if (w < 0 || h < 0) {
        log_("error: image size %dx%d", w, h);
        return false;
    }
    // Multiplied as size_t, because 50000 x 50000 is already more than an int holds.
    std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    try {
        pixels.assign(n, colour);
    } catch (const std::bad_alloc&) {
        log_("malloc error: could not get %zu bytes", n * 4);
        return false;
    }
    width = w;
    height = h;
    name = cutname(label);
    return true;
}

void image::clear() {
    pixels = {};
    width = 0;
    height = 0;
    name.clear();
}

void image::fill(std::uint32_t colour) { std::fill(pixels.begin(), pixels.end(), colour); }

void image::setpixel(int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y) * width + x] = colour;
}

std::uint32_t image::getpixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<std::size_t>(y) * width + x];
}

void image::blendpixel(int alpha, int x, int y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // The clamp keeps kmaxalpha - alpha from going negative, which would wrap in the unsigned
    // product below.
    alpha = alpha < 0 ? 0 : alpha > kmaxalpha ? kmaxalpha : alpha;
    std::uint32_t& px = pixels[static_cast<std::size_t>(y) * width + x];
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t o = (px >> shift) & 0xFF, n = (colour >> shift) & 0xFF;
        // Both terms round down separately, so old 100 and new 100 at alpha 100 give 60 + 39 = 99.
        // Alpha 0 and 255 give exactly the old and the new value.
        std::uint32_t v = o * (kmaxalpha - alpha) / kmaxalpha + n * alpha / kmaxalpha;
        out |= (v > 255 ? 255 : v) << shift;
    }
    px = out;
}

void image::copy(const image& source) {
    // open() would clear the source's pixels before they are copied if both were the same image.
    if (&source == this) return;
    if (!open(source.width, source.height, source.name, 0)) return;
    pixels = source.pixels;
}

// Clipping happens pixel by pixel. Positions outside the source read as 0 and are still written,
// so they overwrite the target with 0.
void image::blit(const image& source, int dx, int dy, int sx, int sy, int w, int h) {
    if (w == 0) w = source.width;
    if (h == 0) h = source.height;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) setpixel(dx + i, dy + j, source.getpixel(sx + i, sy + j));
}

// Decodes into a separate picture and touches the members only on success, so the old content
// survives a failure.
bool image::loadpng(std::span<const std::uint8_t> png, std::string_view label) {
    std::optional<pngpicture> pic = pngmem::load(png);
    if (!pic) return false;
    width = pic->width;
    height = pic->height;
    pixels = std::move(pic->pixels);
    name = cutname(label);
    return true;
}

bool image::loadfile(const std::string& path, int maxw, int maxh, bool shrinkonly) {
    std::optional<std::string> data = velt::loadfile(path);  // logs "error loading %s" itself
    if (!data) {
        log_("could not load %s", path.c_str());
        return false;
    }
    if (!loadpng(std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size()), path)) {
        log_("error loading %s", path.c_str());
        log_("could not load %s", path.c_str());
        return false;
    }
    // A maxw of 0 switches fitting off whatever maxh is. Without shrinkonly a small picture is
    // enlarged too.
    if (maxw != 0 && (!shrinkonly || width > maxw || height > maxh)) fit(maxw, maxh);
    return true;
}

// data must hold w * h pixels and must not point into this image, whose buffer open() replaces
// before the copy.
bool image::loadraw(const std::uint32_t* data, int w, int h) {
    if (!data) {
        log_("image.load: m=NULL!!! %dx%d", w, h);
        return false;
    }
    if (!open(w, h, "memimg", 0)) return false;
    std::copy(data, data + pixels.size(), pixels.begin());
    return true;
}

void image::scale(int w, int h, bool log) {
    if (width == 0 || height == 0 || (w == width && h == height)) return;
    // fit() can arrive here with a side rounded down to 0: 1000x1 into 100x100 asks for 100x0. The
    // picture then keeps its size.
    if (w <= 0 || h <= 0) {
        log_("error: cannot scale %dx%d to %dx%d", width, height, w, h);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    const int oldw = width, oldh = height;
    // Lines are scaled first, then columns: 100x80 to 50x40 passes through 50x80. The second pass
    // steps by w, the width of the intermediate rows.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * oldh);
    for (int y = 0; y < oldh; y++)
        scaleline(pixels.data() + static_cast<std::size_t>(y) * oldw, 1, oldw,
                  rows.data() + static_cast<std::size_t>(y) * w, 1, w);
    std::vector<std::uint32_t> cols(static_cast<std::size_t>(w) * h);
    for (int x = 0; x < w; x++) scaleline(rows.data() + x, w, oldh, cols.data() + x, w, h);
    pixels = std::move(cols);
    width = w;
    height = h;
    if (log) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        log_("scaled %dx%d => %dx%d %ums", oldw, oldh, w, h, static_cast<unsigned>(ms.count()));
    }
}

void image::fit(int maxw, int maxh) {
    if (width == 0 || height == 0) return;
    // The height that goes with the full maxw decides the case. 400x300 into 100x100 gives 75,
    // which fits, so 100x75; 300x400 gives 133, which is too high, so the width follows from maxh
    // and the result is 75x100.
    std::int64_t fith = std::int64_t{height} * maxw / width;
    std::int64_t fitw = std::int64_t{width} * maxh / height;
    if (maxh < fith)
        scale(static_cast<int>(fitw), maxh);
    else
        scale(maxw, static_cast<int>(fith));
}

// A side of 1 becomes 0, which leaves the image empty.
void image::halve() {
    const int w = width / 2, h = height / 2;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y + 1 < height; y += 2)
        for (int x = 0; x + 1 < width; x += 2) {
            boxsum sum;
            sum.add(getpixel(x, y));
            sum.add(getpixel(x + 1, y));
            sum.add(getpixel(x, y + 1));
            sum.add(getpixel(x + 1, y + 1));
            out[static_cast<std::size_t>(y / 2) * w + x / 2] = sum.average();
        }
    // The members change only now, since getpixel in the loop still needs the old size and pixels.
    pixels = std::move(out);
    width = w;
    height = h;
}

void image::line(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    const int sx = x0 > x1 ? -1 : 1, sy = y0 > y1 ? -1 : 1;
    const int dx = x0 > x1 ? x0 - x1 : x1 - x0, dy = y0 > y1 ? y0 - y1 : y1 - y0;
    // Steps along the longer axis, so the line has no gaps. From (0,0) to (4,2) the slope is 0.5
    // and y runs 0, 1, 1, 2 for x 0 to 3.
    if (dy < dx) {
        double slope = static_cast<double>(dy) / dx * sy;
        double y = y0;
        for (int x = x0; x != x1; x += sx, y += slope) setpixel(x, static_cast<int>(y + 0.5), colour);
    } else if (dy > 0) {
        double slope = static_cast<double>(dx) / dy * sx;
        double x = x0;
        for (int y = y0; y != y1; y += sy, x += slope) setpixel(static_cast<int>(x + 0.5), y, colour);
    }
    // The loops stop before the end point, so it is set here; this also draws a line of a single
    // point.
    setpixel(x1, y1, colour);
}

bool image::loadmemfile(std::string_view memfilename) {
    // The null test must come first, as the span dereferences data.
    memfilestore::bytes data = memfiles().data(memfilename);
    if (!data || !loadpng(std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size()),
                          memfilename)) {
        log_("could not load memfile %.*s", static_cast<int>(memfilename.size()), memfilename.data());
        return false;
    }
    return true;
}

bool image::savepngmemfile(std::string_view memfilename, std::uint32_t lifetimems) const {
    std::optional<std::vector<std::uint8_t>> bytes = png();
    if (!bytes) return false;
    return memfiles().save(memfilename,
                           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                           lifetimems);
}

std::optional<std::string> image::dataurl() const {
    // Encoded straight from the PNG bytes: the same text as a round trip through a temporary
    // memfile, without taking a slot of the store.
    std::optional<std::vector<std::uint8_t>> bytes = png();
    if (!bytes) return std::nullopt;
    return pngdataurl(*bytes);
}

// The encoder refuses a side of 0 or fewer than width * height pixels, so an empty image gives
// nullopt here and makes savepngmemfile and dataurl fail.
std::optional<std::vector<std::uint8_t>> image::png() const {
    return pngmem::savetomem(pixels, width, height);
}

}  // namespace velt
