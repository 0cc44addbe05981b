// libpng as the oracle: it reads our PNGs pixel-exact, and writes the variants our reader
// must take (every filter forced, palettes, 16-bit) or refuse (interlaced, greyscale).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>
#include <string>

#include "codecs/pngmem.h"
#include "interop/codecs/libpngmemio.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

using testing::pngmembuf;

// Sets libpng against pngmem in both directions. libpngwrite turns a pngspec into a file, expected
// computes its pixels without libpng, and pngmem::load must match them or refuse the file. The
// other way, files saved by pngmem are read back through libpngread and pilpixels, while
// rowfilters looks at the filter bytes of their rows. Pixels are compared as 0xAARRGGBB, with a
// top byte of 0 where the file carries no alpha.
struct pngspec {
    int width, height, depth, colour;
    int filter = PNG_FILTER_NONE;
    int interlace = PNG_INTERLACE_NONE;
    // 0 writes no PLTE chunk. For a palette picture this is also the number of different index
    // values that sample can give.
    int paletteentries = 0;
    int trnsentries = -1;  // -1: no tRNS chunk
};

// Sample value of channel c at (x, y); the same formula builds the expected pixels.
int sample(int x, int y, int c, int max) { return (x * 37 + y * 91 + c * 53 + x * y) % (max + 1); }

// Builds the file in memory from the pixels that sample gives. An empty result means that libpng
// reported an error, so callers check for it before they judge our reader.
bytes libpngwrite(const pngspec& s) {
    pngmembuf out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by a longjmp to this point, which then returns a second time with a
    // nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, testing::pngmemwrite, testing::pngmemflush);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(s.paletteentries);
    // expected repeats this formula, so both must change together. The cast wraps the bytes: entry
    // 40 has red 280 - 256 = 24.
    for (int i = 0; i < s.paletteentries; i++)
        palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)};
    if (s.paletteentries) png_set_PLTE(png, info, palette.data(), s.paletteentries);
    std::vector<png_byte> trns;
    // Alpha of the first entries: 5, 45, 85. A tRNS chunk may be shorter than the palette; the
    // entries after its end are opaque.
    for (int i = 0; i < s.trnsentries; i++) trns.push_back(static_cast<png_byte>(i * 40 + 5));
    if (s.trnsentries >= 0) png_set_tRNS(png, info, trns.data(), s.trnsentries, nullptr);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filter);
    png_write_info(png, info);
    if (s.depth < 8) png_set_packing(png);  // the rows below hold a byte a sample
    int channels = s.colour == PNG_COLOR_TYPE_RGB ? 3 : s.colour == PNG_COLOR_TYPE_RGBA ? 4
                 : s.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    int bytespersample = s.depth == 16 ? 2 : 1;
    // For a palette the samples are indices, so they must stay below the number of entries: with
    // 200 entries max is 199, and sample takes its sum modulo 200.
    int max = s.colour == PNG_COLOR_TYPE_PALETTE ? s.paletteentries - 1 : (1 << s.depth) - 1;
    // A byte for each sample even at depths 1, 2 and 4, and two at depth 16: a 23 pixel RGBA row
    // at depth 16 takes 23 * 4 * 2 = 184 bytes.
    std::vector<std::vector<png_byte>> rows(s.height, std::vector<png_byte>(s.width * channels * bytespersample));
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++)
            for (int c = 0; c < channels; c++) {
                int v = sample(x, y, c, max);
                png_byte* p = &rows[y][(x * channels + c) * bytespersample];
                if (bytespersample == 2) {
                    // PNG stores 16-bit samples with the high byte first.
                    p[0] = static_cast<png_byte>(v >> 8);
                    p[1] = static_cast<png_byte>(v);
                } else {
                    p[0] = static_cast<png_byte>(v);
                }
            }
    std::vector<png_bytep> pointers;
    // The pointers refer into rows, which must not change its size from here until the image is
    // written.
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.data;
}

// Works out the pixel our reader should give for a file from libpngwrite, using the same sample,
// palette and tRNS formulas but no PNG code.
std::uint32_t expected(const pngspec& s, int x, int y) {
    if (s.colour == PNG_COLOR_TYPE_PALETTE) {
        int i = sample(x, y, 0, s.paletteentries - 1);
        std::uint32_t rgb = static_cast<std::uint32_t>(((i * 7) & 0xFF) << 16 | (255 - i) << 8 | ((i * 3) & 0xFF));
        // Without tRNS the top byte stays 0 rather than 0xFF, the form in which the reader returns
        // pictures that have no alpha.
        if (s.trnsentries < 0) return rgb;
        // With 3 tRNS entries, index 2 gets alpha 2 * 40 + 5 = 85, and index 3 is past the end and
        // gets 255.
        return rgb | (i < s.trnsentries ? static_cast<std::uint32_t>(i * 40 + 5) : 0xFFu) << 24;
    }
    int max = (1 << s.depth) - 1;
    // A 16-bit sample is cut to its high byte, not rounded: 0x01FF becomes 0x01.
    auto top = [&](int c) { return static_cast<std::uint32_t>(s.depth == 16 ? sample(x, y, c, max) >> 8 : sample(x, y, c, max)); };
    std::uint32_t px = top(0) << 16 | top(1) << 8 | top(2);
    if (s.colour == PNG_COLOR_TYPE_RGBA) px |= top(3) << 24;
    return px;
}

TEST(pnginterop, ourreaderdecodeslibpngvariants) {
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    std::vector<pngspec> specs;
    for (int f : filters) {
        specs.push_back({23, 17, 8, PNG_COLOR_TYPE_RGB, f});
        specs.push_back({23, 17, 8, PNG_COLOR_TYPE_RGBA, f});
        specs.push_back({23, 17, 8, PNG_COLOR_TYPE_PALETTE, f, PNG_INTERLACE_NONE, 200});
        // 200 colours with only 3 tRNS entries, so pixels with a listed alpha and pixels with the
        // default 255 both occur.
        specs.push_back({23, 17, 8, PNG_COLOR_TYPE_PALETTE, f, PNG_INTERLACE_NONE, 200, 3});
        specs.push_back({23, 17, 16, PNG_COLOR_TYPE_RGBA, f});
        specs.push_back({23, 17, 4, PNG_COLOR_TYPE_PALETTE, f, PNG_INTERLACE_NONE, 16});
        // At depths below 8 several indices share a byte. A row of 23 pixels at 2 bits is 46 bits,
        // so its sixth byte is only partly used.
        specs.push_back({23, 17, 2, PNG_COLOR_TYPE_PALETTE, f, PNG_INTERLACE_NONE, 4, 3});
        specs.push_back({23, 17, 1, PNG_COLOR_TYPE_PALETTE, f, PNG_INTERLACE_NONE, 2});
    }
    specs.push_back({1200, 3, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS});  // wider than 1000
    specs.push_back({1, 1, 8, PNG_COLOR_TYPE_RGBA, PNG_FILTER_PAETH});
    for (const auto& s : specs) {
        bytes file = libpngwrite(s);
        ASSERT_FALSE(file.empty());
        std::optional<pngpicture> pic = pngmem::load(file);
        std::string what = "colour " + std::to_string(s.colour) + " depth " + std::to_string(s.depth) +
                           " filter " + std::to_string(s.filter) + " trns " + std::to_string(s.trnsentries);
        ASSERT_TRUE(pic) << what;
        ASSERT_EQ(pic->width, s.width);
        ASSERT_EQ(pic->height, s.height);
        // A tRNS chunk makes a palette picture count as one with alpha, just as RGBA does.
        EXPECT_EQ(pic->alpha, s.colour == PNG_COLOR_TYPE_RGBA || s.trnsentries >= 0) << what;
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++)
                ASSERT_EQ(pic->pixels[y * s.width + x], expected(s, x, y)) << what << " at " << x << "," << y;
    }
}

// The files here are valid PNGs, so load has to turn them down for their format. Depth 16 is
// refused for RGB although the test above needs it for RGBA.
TEST(pnginterop, ourreaderrefusesinterlacedandgreyscale) {
    const pngspec refused[] = {
        {8, 8, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_NONE, PNG_INTERLACE_ADAM7},
        {8, 8, 8, PNG_COLOR_TYPE_GRAY},
        {8, 8, 16, PNG_COLOR_TYPE_GRAY},
        {8, 8, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
        {8, 8, 16, PNG_COLOR_TYPE_RGB},
    };
    for (const auto& s : refused) {
        bytes file = libpngwrite(s);
        // Without this check an empty file from a failed write would also be refused, and the test
        // would pass for the wrong reason.
        ASSERT_FALSE(file.empty());
        EXPECT_FALSE(pngmem::load(file)) << "colour " << s.colour << " depth " << s.depth;
    }
}

// Decodes a PNG into 0xAARRGGBB pixels and sets w and h from its header. It returns nullopt when
// libpng reports an error, which includes pngmemread being asked for more bytes than the file has.
std::optional<std::vector<std::uint32_t>> libpngread(bytes file, int& w, int& h) {
    pngmembuf in{std::move(file)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &in, testing::pngmemread);
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);  // also unpacks indices of fewer than 8 bits
        // Makes the info struct describe the converted rows. Without it the channel count below
        // would still be 1, that of the indices, and the rows would be allocated too small.
        png_read_update_info(png, info);
    }
    w = static_cast<int>(png_get_image_width(png, info));
    h = static_cast<int>(png_get_image_height(png, info));
    int channels = png_get_channels(png, info);
    std::vector<png_byte> data(static_cast<std::size_t>(w) * h * channels);
    std::vector<png_bytep> rows;
    // The stride takes one byte a channel, so this reader suits 8-bit RGB and RGBA files and the
    // palettes expanded above.
    for (int y = 0; y < h; y++) rows.push_back(data.data() + static_cast<std::size_t>(y) * w * channels);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::vector<std::uint32_t> px;
    for (std::size_t i = 0; i < data.size(); i += channels) {
        std::uint32_t v = std::uint32_t{data[i]} << 16 | data[i + 1] << 8 | data[i + 2];
        // With three channels the top byte stays 0, so a caller can tell from the pixels whether
        // the file carried alpha.
        if (channels == 4) v |= std::uint32_t{data[i + 3]} << 24;
        px.push_back(v);
    }
    return px;
}

TEST(pnginterop, libpngreadsourpngs) {
    const int w = 500, h = 333;
    std::vector<std::uint32_t> px(w * h);
    // The four bytes follow different patterns, so swapped channels or rows show up. At x = 10, y
    // = 30 alpha is 300 & 0xFF = 0x2C, and the pixel is 0x2C0A1E28.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[y * w + x] = static_cast<std::uint32_t>(((x * y) & 0xFF) << 24 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
    int rw = 0, rh = 0;
    std::optional<std::vector<std::uint32_t>> rgba = libpngread(*pngmem::savetomemalpha(px, w, h), rw, rh);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(*rgba, px);
    std::optional<std::vector<std::uint32_t>> rgb = libpngread(*pngmem::savetomem(px, w, h), rw, rh);
    ASSERT_TRUE(rgb);
    // savetomem drops the alpha byte of its input, so only the low 24 bits come back.
    for (std::size_t i = 0; i < px.size(); i++) ASSERT_EQ((*rgb)[i], px[i] & 0xFFFFFF) << i;
    std::optional<std::vector<std::uint32_t>> white = libpngread(*pngmem::white(3, 2), rw, rh);
    ASSERT_TRUE(white);
    EXPECT_EQ(*white, std::vector<std::uint32_t>(6, 0xFFFFFF));
}

// Pictures whose rows favour different filters: flat areas, gradients in each direction,
// noise, hard edges, and the smallest shapes.
struct picture {
    const char* name;
    int width, height;
    std::vector<std::uint32_t> pixels;
};

// Gives the same pictures on every call, since the generator starts from a fixed seed. The tests
// below rely on this when they call it anew.
std::vector<picture> filterpictures() {
    std::vector<picture> all;
    auto make = [&](const char* name, int w, int h, auto f) {
        picture p{name, w, h, {}};
        // Row by row with x running fastest, the order the writers take and in which the noise
        // generator is drawn.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) p.pixels.push_back(f(x, y));
        all.push_back(std::move(p));
    };
    std::mt19937 rng(5);
    make("one pixel", 1, 1, [](int, int) { return 0x80C0FFEEu; });
    // The product stays within 24 bits up to x = 254; from 255 on it carries into the alpha byte,
    // so that byte changes near the end of the row.
    make("one row", 300, 1, [](int x, int) { return static_cast<std::uint32_t>(x * 0x010203); });
    make("one column", 1, 300, [](int, int y) { return static_cast<std::uint32_t>(y * 0x030201) | 0xFF000000u; });
    make("flat", 64, 64, [](int, int) { return 0xFFFFFFFFu; });
    make("horizontal gradient", 200, 120, [](int x, int y) {
        return static_cast<std::uint32_t>((x & 0xFF) << 16 | ((x / 2) & 0xFF) << 8 | (y & 1) * 0x40 | (x * 3 & 0xFF) << 24);
    });
    make("vertical gradient", 120, 200, [](int, int y) { return static_cast<std::uint32_t>((y & 0xFF) * 0x01010101u); });
    make("diagonal", 257, 129, [](int x, int y) {
        // x - y is negative above the diagonal; the mask wraps it, so -1 becomes 255.
        return static_cast<std::uint32_t>(((x + y) & 0xFF) << 16 | ((x * y) & 0xFF) << 8 | ((x ^ y) & 0xFF) | ((x - y) & 0xFF) << 24);
    });
    make("noise", 150, 90, [&](int, int) { return static_cast<std::uint32_t>(rng()); });
    make("edges", 160, 160, [](int x, int y) { return ((x / 16 + y / 16) & 1) ? 0xFF0000FFu : 0x00FFFF00u; });
    return all;
}

// PIL as a second reader: the pixels of a PNG file as raw RGBA bytes.
std::optional<bytes> pilpixels(const bytes& png) {
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    const auto in = dir / "in.png", out = dir / "out.raw";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                            "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                            in.string() + " " + out.string();
    std::optional<bytes> result;
    // A nonzero status, as when Python cannot import PIL or PIL rejects the file, leaves the
    // result empty, and the callers report that as a failure.
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        result = bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    return result;
}

// Every picture is saved with and without alpha and must come back the same from two independent
// decoders. A wrongly filtered row would spoil its own pixels and, through Up, Average or Paeth,
// could spoil the rows after it.
TEST(pnginterop, filteredrowsreadbackexactlywithlibpngandpil) {
    for (const picture& p : filterpictures()) {
        for (bool alpha : {false, true}) {
            const std::string what = std::string(p.name) + (alpha ? " RGBA" : " RGB");
            const bytes png = *(alpha ? pngmem::savetomemalpha(p.pixels, p.width, p.height)
                                      : pngmem::savetomem(p.pixels, p.width, p.height));
            std::vector<std::uint32_t> want = p.pixels;
            if (!alpha)
                for (auto& px : want) px &= 0xFFFFFF;
            int w = 0, h = 0;
            const auto viapng = libpngread(png, w, h);
            ASSERT_TRUE(viapng) << what;
            ASSERT_EQ(w, p.width) << what;
            ASSERT_EQ(h, p.height) << what;
            ASSERT_EQ(*viapng, want) << what;
            const auto viapil = pilpixels(png);
            ASSERT_TRUE(viapil) << what;
            // Checked first because the loop below reads four bytes for each expected pixel.
            ASSERT_EQ(viapil->size(), want.size() * 4) << what;
            for (std::size_t i = 0; i < want.size(); i++) {
                const std::uint8_t* q = viapil->data() + 4 * i;
                // PIL fills in alpha 255 for an RGB file, while the expected pixels have 0 there,
                // so its alpha counts only for RGBA.
                const std::uint32_t got = std::uint32_t{q[0]} << 16 | q[1] << 8 | q[2] | (alpha ? std::uint32_t{q[3]} << 24 : 0);
                ASSERT_EQ(got, want[i]) << what << " pixel " << i;
            }
        }
    }
}

// The filter bytes of a PNG's rows (from its one IDAT).
std::vector<int> rowfilters(const bytes& png, int width, int height, int bpp) {
    std::size_t at = 8, len = 0;  // after the signature: walk the chunks to the IDAT
    while (at + 8 <= png.size()) {
        len = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) break;
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC. IHDR starts at 8 with 13
        // bytes of data, so the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + len;
    }
    const auto raw = zcodec{}.decode({png.data() + at + 8, len});
    std::vector<int> types;
    // Each unpacked row is its filter byte followed by width * bpp bytes, so at width 64 and 4
    // bytes a pixel the filter bytes stand at 0, 257, 514 and so on. If decoding fails the list
    // stays empty.
    for (int y = 0; raw && y < height; y++) types.push_back((*raw)[static_cast<std::size_t>(y) * (width * bpp + 1)]);
    return types;
}

TEST(pnginterop, everyfilterischosenwhereitfits) {
    // Collected over all pictures together: a filter need only win one row somewhere. 0 to 4 are
    // None, Sub, Up, Average and Paeth.
    std::set<int> seen;
    for (const picture& p : filterpictures())
        for (int type : rowfilters(*pngmem::savetomemalpha(p.pixels, p.width, p.height), p.width, p.height, 4)) seen.insert(type);
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
}

// A picture of at most 256 colours is indexed at the smallest depth that holds them, every row
// under filter None; one more colour makes it RGB. Each reads back exactly in libpng, PIL and
// our reader.
TEST(pnginterop, fewcoloursmakeapaletteatthesmallestdepth) {
    struct row {
        int colours, depth, colourtype;
    };
    // The counts sit on both sides of each limit: 2 colours fit 1 bit, 4 fit 2 and 16 fit 4. 17
    // already need depth 8, as PNG has no depth between. Colour type 3 is palette, 2 is RGB.
    const row rows[] = {{1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {4, 2, 3}, {5, 4, 3}, {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}};
    for (const row& r : rows) {
        const int w = 37, h = 23;  // rows that end inside a byte at every depth
        std::vector<std::uint32_t> px(w * h);
        for (int i = 0; i < w * h; i++)  // the alpha byte is ignored by the RGB writer
            px[i] = 0xAB000000u | static_cast<std::uint32_t>((i * 7 + i / w) % r.colours) * 0x010305u;
        const bytes png = *pngmem::savetomem(px, w, h);
        const std::string what = std::to_string(r.colours) + " colours";
        // Bytes 24 and 25 of the file: the 8 of the signature, the 8 of the IHDR length and type,
        // then 4 each for width and height come before them.
        EXPECT_EQ(png[8 + 8 + 8], r.depth) << what;
        EXPECT_EQ(png[8 + 8 + 9], r.colourtype) << what;
        std::vector<std::uint32_t> want = px;
        for (auto& p : want) p &= 0xFFFFFF;
        int rw = 0, rh = 0;
        // libpngread expands the palette to RGB. A tRNS chunk would add a fourth channel and make
        // this comparison fail.
        ASSERT_EQ(libpngread(png, rw, rh), want) << what;
        const auto viapil = pilpixels(png);
        ASSERT_TRUE(viapil) << what;
        for (std::size_t i = 0; i < want.size(); i++) {
            const std::uint8_t* q = viapil->data() + 4 * i;
            ASSERT_EQ(std::uint32_t{q[0]} << 16 | q[1] << 8 | q[2], want[i]) << what << " pixel " << i;
        }
        const auto ours = pngmem::load(png);
        ASSERT_TRUE(ours) << what;
        EXPECT_EQ(ours->pixels, want) << what;
        if (r.colourtype == 3) {
            // Rounded up to whole bytes: 37 pixels at depth 1 take (37 + 7) / 8 = 5 bytes, at
            // depth 4 they take 19.
            const int rowbytes = (w * r.depth + 7) / 8;
            // rowfilters counts bytes a pixel: one byte a row of rowbytes is the same stride
            for (int type : rowfilters(png, rowbytes, h, 1)) EXPECT_EQ(type, 0) << what;
        }
    }
}

// The writers keep their buffers between calls: a picture saved after a larger, different one
// comes out exactly as in a thread that saves nothing else.
TEST(pnginterop, reusedbuffersleavenotrace) {
    const std::vector<picture> all = filterpictures();
    std::vector<bytes> fresh;
    for (const picture& p : all) {
        // A new thread for each picture, so none meets what an earlier save left behind. The join
        // before the next one starts keeps fresh in the order of all and lets only one thread
        // append at a time.
        std::thread t([&] { fresh.push_back(*pngmem::savetomem(p.pixels, p.width, p.height)); });
        t.join();
    }
    std::vector<std::uint32_t> big(700 * 500);
    // The multiplier is odd, so the low 32 bits differ for all 350000 pixels, and the buffers are
    // filled with varied data.
    for (std::size_t i = 0; i < big.size(); i++) big[i] = static_cast<std::uint32_t>(i * 2654435761u);
    for (std::size_t k = 0; k < all.size(); k++) {
        // Repeated before each picture, so that every one follows a save that is larger and has
        // four channels instead of three.
        ASSERT_TRUE(pngmem::savetomemalpha(big, 700, 500));
        EXPECT_EQ(*pngmem::savetomem(all[k].pixels, all[k].width, all[k].height), fresh[k]) << all[k].name;
    }
}

}  // namespace
}  // namespace velt
