// Codec speed and size side by side with zlib, libdeflate and libpng on the same inputs;
// prints each ratio.
//   codecs_bench [section...]   (build with the default RelWithDebInfo or Release)
// Sections: inflate, encode, dynamic, png, read; all when none is named.
// The PNG writers are also timed in fresh processes (the program runs itself with --cold).
#include <libdeflate.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "codecs/embeddedfiles.h"
#include "codecs/image.h"
#include "codecs/pngmem.h"
#include "codecs/zcodec.h"
#include "reports/diagram.h"
#include "bench/documents/logday.h"
#include "interop/codecs/libpngmemio.h"
#include "unit/codecs/referenceencoder.h"
#include "unit/codecs/samples.h"

namespace {

using velt::bytes;
// duel() divides this over its rounds, so each contender gets at least 0.3 s of calls in total,
// 0.06 s in each of five rounds.
constexpr double kminseconds = 0.3;

// Best time of one call in seconds over at least kminseconds of calls.
double best(const std::function<void()>& f, double seconds) {
    using clock = std::chrono::steady_clock;
    // The total counts time spent inside f alone. At least two calls are made however slow f is,
    // so the first one, with cold caches, need not decide the result. With a limit of 0.06 s and
    // calls of 25 ms the loop ends after the third call, at 75 ms.
    double bestsec = 1e9, total = 0;
    int runs = 0;
    while (total < seconds || runs < 2) {
        auto t0 = clock::now();
        f();
        double s = std::chrono::duration<double>(clock::now() - t0).count();
        // The minimum is kept rather than a mean because other load on the machine can only
        // lengthen a call.
        bestsec = s < bestsec ? s : bestsec;
        total += s;
        runs++;
    }
    return bestsec;
}

// Best times of two contenders measured in alternating rounds, so that a busy machine slows
// both alike.
std::pair<double, double> duel(const std::function<void()>& ours, const std::function<void()>& theirs) {
    // More rounds alternate the contenders more finely, but each round then gets a smaller share
    // of kminseconds.
    constexpr int krounds = 5;
    double o = 1e9, t = 1e9;
    for (int r = 0; r < krounds; r++) {
        o = std::min(o, best(ours, kminseconds / krounds));
        t = std::min(t, best(theirs, kminseconds / krounds));
    }
    return {o, t};
}

// ours and theirs are seconds per pass over bytesper bytes, so the ratio is theirs / ours and a
// value above 1 means we are faster. For 1,000,000 bytes, 0.002 s against 0.003 s prints 500.0 and
// 333.3 MB/s and a ratio of 1.50x.
void row(const char* what, std::size_t bytesper, double ours, double theirs, const char* ref) {
    std::printf("%-44s ours %8.1f MB/s  %-8s %8.1f MB/s  ratio %5.2fx\n", what, bytesper / ours / 1e6, ref,
                bytesper / theirs / 1e6, theirs / ours);
}

// compressBound gives the worst-case size, so a single compress2 call has room for input of this
// size at any level. n goes in as the capacity and comes back as the length written, to which the
// buffer is then cut.
bytes zlibcompress(const bytes& in, int level) {
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    bytes out(n);
    compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), level);
    out.resize(n);
    return out;
}

// The caller supplies out and its size is the capacity. It is never resized here, so one buffer
// serves many timed calls and zlib's time holds no allocation of the output. The unpacked length
// stays in n and is not passed back.
void zlibuncompress(const bytes& in, bytes& out) {
    uLongf n = static_cast<uLongf>(out.size());
    uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size()));
}

// White background, grid, axes and two curves: what the day diagrams look like.
velt::image diagram() {
    velt::image im;
    im.open(500, 333, "diagram", 0xFFFFFF);
    // The grid is drawn before the axes and curves so that they lie over it. Vertical lines fall
    // at x = 40, 80 ... 480 and horizontal ones at y = 20, 50 ... 290.
    for (int x = 40; x < 500; x += 40) im.line(x, 20, x, 310, 0xDDDDDD);
    for (int y = 20; y < 320; y += 30) im.line(40, y, 490, y, 0xDDDDDD);
    im.line(40, 310, 490, 310, 0);
    im.line(40, 20, 40, 310, 0);
    // These are the curves' left ends at x = 40. The loop joins each point to the one before it,
    // which keeps the curves unbroken where they are steep.
    int py = 200, qy = 100;
    for (int x = 41; x < 490; x++) {
        int y = 160 + static_cast<int>(80 * __builtin_sin(x / 23.0));
        int z = 120 + static_cast<int>(40 * __builtin_cos(x / 11.0));
        im.line(x - 1, py, x, y, 0xCC0000);
        im.line(x - 1, qy, x, z, 0x0000CC);
        py = y;
        qy = z;
    }
    return im;
}

// A day's chart as the reports draw it: two temperature curves on the program's own grid,
// labels and colours (what the diagrams of the memory page and the PDFs are).
velt::image chart() {
    velt::series inside, outside;
    // One sample per five minutes gives 288 points for each curve. The modulo terms add a small
    // repeating ripple (0 to 6 inside, 0 to 10 outside), so the lines are not perfectly smooth,
    // yet each run draws the same picture.
    for (int t = 0; t < 86400; t += 300) {
        inside.add(t, 400 + static_cast<int>(150 * __builtin_sin(t / 9000.0)) + (t / 300) % 7);
        outside.add(t, 1200 + static_cast<int>(600 * __builtin_sin(t / 14000.0 - 1)) + (t / 300) % 11);
    }
    // The statistics must be computed before setup(), which takes the common value range from both
    // series: the lower minimum and the higher maximum, so that both curves fit on one axis.
    inside.computestats();
    outside.computestats();
    velt::diagram d;
    d.setup("\xc2\xb0""C", std::min(inside.minimum, outside.minimum), std::max(inside.maximum, outside.maximum), 500, 0, 0, 10,
            velt::diagram::labelcolour);
    d.plot(inside, 0x000088, velt::diagram::mode::line);
    d.plot(outside, 0xcc0000, velt::diagram::mode::line);
    return d.picture();
}

// optipng -o2's file of the same picture (from libpng's default file), or 0 without optipng.
std::size_t optipngsize(const bytes& png) {
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("velt_bench_optipng_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.png", out = dir / "out.png";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    const std::string cmd = "optipng -quiet -o2 -out " + out.string() + " " + in.string() + " >/dev/null 2>&1";
    std::size_t size = 0;
    // Without optipng the shell returns a non-zero status, size stays 0 and the caller reports the
    // tool as not found. The same happens when the input file could not be written.
    if (std::system(cmd.c_str()) == 0 && std::filesystem::exists(out)) size = std::filesystem::file_size(out);
    std::filesystem::remove_all(dir);
    return size;
}

// Register-like program images: small numbers, zero runs, repeated records.
std::vector<bytes> programimages() {
    std::vector<bytes> all;
    for (unsigned seed = 1; seed <= 8; seed++) {
        bytes p(4000, 0);
        // An image is 100 records of 40 bytes. The first byte counts the records up from the seed
        // (at most 99 + 8 = 107, so it never wraps), the third takes small values, the fifth is
        // the same throughout one image, and the rest is mostly zero.
        for (std::size_t i = 0; i < 4000; i += 40) {
            p[i] = static_cast<std::uint8_t>(i / 40 + seed);
            p[i + 2] = static_cast<std::uint8_t>((i * seed) % 24);
            p[i + 4] = static_cast<std::uint8_t>(seed * 3);
            // Each tenth record also gets a run of twelve 0xFF bytes at offsets 8 to 19, ten runs
            // in an image.
            if (i % 400 == 0) std::memset(&p[i + 8], 0xFF, 12);
        }
        all.push_back(p);
    }
    return all;
}

using velt::testing::pngmembuf;
using velt::testing::pngmemflush;
using velt::testing::pngmemread;
using velt::testing::pngmemwrite;

// level -1: libpng's default settings.
bytes libpngsave(const velt::image& im, int level = -1) {
    pngmembuf out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng hands its output to pngmemwrite, which gets &out as its io pointer, so no file is
    // involved and disk speed stays out of the timing.
    png_set_write_fn(p, &out, pngmemwrite, pngmemflush);
    // A negative level skips the call and leaves libpng's own default in force. The level has to
    // be set before the first data is written.
    if (level >= 0) png_set_compression_level(p, level);
    png_set_IHDR(p, info, im.width, im.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    std::vector<png_byte> rowbuf(im.width * 3);
    for (int y = 0; y < im.height; y++) {
        for (int x = 0; x < im.width; x++) {
            // A pixel is 0xRRGGBB. The assignments to png_byte keep the low eight bits, so
            // 0xCC0000 becomes CC, 00, 00.
            std::uint32_t px = im.pixels[y * im.width + x];
            rowbuf[x * 3] = px >> 16;
            rowbuf[x * 3 + 1] = px >> 8;
            rowbuf[x * 3 + 2] = px;
        }
        png_write_row(p, rowbuf.data());
    }
    // This flushes the remaining compressed data and writes the IEND chunk, so it has to come
    // before out.data is returned.
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out.data;
}

// Gives the pixels as 0xRRGGBB, the layout of velt::image::pixels, so that callers can compare the
// two vectors directly.
std::vector<std::uint32_t> libpngload(const bytes& file) {
    pngmembuf in{file};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_read_fn(p, &in, pngmemread);
    png_read_info(p, info);
    // A palette file is expanded to RGB. png_read_update_info must follow, because the channel
    // count read below would otherwise still describe the palette indices (1 instead of 3) and the
    // row buffer would be too small.
    if (png_get_color_type(p, info) == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(p);
        png_read_update_info(p, info);
    }
    int w = png_get_image_width(p, info), h = png_get_image_height(p, info);
    int ch = png_get_channels(p, info);
    std::vector<png_byte> data(static_cast<std::size_t>(w) * h * ch);
    // png_read_image wants one pointer per row. They all point into the single block data, w * ch
    // bytes apart.
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; y++) rows.push_back(data.data() + static_cast<std::size_t>(y) * w * ch);
    png_read_image(p, rows.data());
    png_destroy_read_struct(&p, &info, nullptr);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    // The step is ch bytes but only the first three are used, so an alpha channel would be
    // skipped.
    for (std::size_t i = 0; i < px.size(); i++)
        px[i] = std::uint32_t{data[i * ch]} << 16 | data[i * ch + 1] << 8 | data[i * ch + 2];
    return px;
}


// A 1000 x 1000 picture with the traits of a photograph: smooth shading, edges and grain.
velt::image photo() {
    velt::image im;
    im.open(1000, 1000, "photo", 0);
    std::uint32_t seed = 12345;
    for (int y = 0; y < 1000; y++)
        for (int x = 0; x < 1000; x++) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The fixed
            // start value makes the grain the same in each run and in the fresh processes.
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods. The result lies between -4 and 4 and is shared by the pixel's three
            // channels.
            const int grain = static_cast<int>((seed >> 16) % 9) - 4;
            // A disc of radius 200 around (600, 400) with other colour factors gives the picture
            // its hard edge.
            const bool inside = (x - 600) * (x - 600) + (y - 400) * (y - 400) < 200 * 200;
            const double shade = 0.5 + 0.25 * __builtin_sin(x / 97.0) + 0.2 * __builtin_cos(y / 61.0 + x / 300.0);
            // Values are clamped to 0..255, since a negative one would spill into the neighbouring
            // channels when packed. For green inside the disc a shade of 0.05 gives 8 - 20 - 4 =
            // -16, stored as 0.
            auto channel = [&](double k, int off) {
                const int v = static_cast<int>(255 * shade * k) + off + grain;
                return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            };
            const std::uint32_t r = channel(inside ? 0.9 : 0.6, inside ? 30 : 10), g = channel(0.7, inside ? -20 : 25),
                                b = channel(inside ? 0.3 : 0.8, 5);
            im.pixels[static_cast<std::size_t>(y) * 1000 + x] = r << 16 | g << 8 | b;
        }
    return im;
}

// The IDAT data of a PNG, unpacked: the filtered rows as the encoder got them.
bytes pngrows(const bytes& png) {
    bytes idat;
    // The walk starts after the 8-byte signature. A chunk is a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte CRC, hence steps of 12 + len: IHDR with 13 bytes of data leads
    // from 8 to 33. The input has to be a well-formed PNG.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t len = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        // One zlib stream may be split over several IDAT chunks, so their data is joined before
        // unpacking.
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) idat.insert(idat.end(), &png[at + 8], &png[at + 8 + len]);
        at += 12 + len;
    }
    return *velt::zcodec{}.decode(idat);
}

// Microseconds of one save in this process: what a fresh process pays.
int coldsave(const std::string& writer, const std::string& picture) {
    // The picture is drawn before the clock starts, so the time covers the save alone. A picture
    // name other than photo or chart gives the diagram.
    const velt::image im = picture == "photo" ? photo() : picture == "chart" ? chart() : diagram();
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    std::size_t size = 0;
    if (writer == "ours")
        size = velt::pngmem::savetomem(im.pixels, im.width, im.height)->size();
    else
        size = libpngsave(im, writer == "libpng1" ? 1 : -1).size();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t0).count();
    // coldseconds() parses this line with the same two conversions, so the two formats must change
    // together.
    std::printf("%lld %zu\n", static_cast<long long>(us), size);
    return 0;
}

// Best time over a few fresh processes of this program.
double coldseconds(const std::string& writer, const std::string& picture) {
    constexpr int kprocesses = 5;
    double bestus = 1e12;
    for (int i = 0; i < kprocesses; i++) {
        // The link is resolved here, in this process, because popen runs the command through a
        // shell, where /proc/self/exe would name another program.
        const std::string cmd = std::filesystem::read_symlink("/proc/self/exe").string() + " --cold " + writer + " " + picture;
        FILE* p = popen(cmd.c_str(), "r");
        // A result of 0 means that no process could be started; main prints a ratio of 0 when our
        // own time is 0.
        if (!p) return 0;
        long long us = 0;
        std::size_t size = 0;
        // Output that does not parse is ignored and leaves the best time as it was.
        if (std::fscanf(p, "%lld %zu", &us, &size) == 2) bestus = std::min(bestus, static_cast<double>(us));
        pclose(p);
    }
    return bestus / 1e6;
}

// A rival of the dynamic section. pack runs once per input for the size table and then repeatedly
// inside the timed loop.
struct contender {
    const char* name;
    std::function<std::size_t(const bytes&)> pack;  // returns the packed size
};

}  // namespace

int main(int argc, char** argv) {
    // This must come before the sections are read: a child started by coldseconds() has to do one
    // save and print its single line, without the inputs and headings below.
    if (argc == 4 && std::string(argv[1]) == "--cold") return coldsave(argv[2], argv[3]);
    const std::vector<std::string> sections(argv + 1, argv + argc);
    auto wanted = [&](const char* name) {
        return sections.empty() || std::find(sections.begin(), sections.end(), name) != sections.end();
    };
    velt::zcodec z;
    const bytes text = velt::testing::textsample(1 << 20, 42);
    const velt::image pic = diagram();
    bytes raw;  // the PNG writer's raw rows
    for (int y = 0; y < pic.height; y++) {
        // Each PNG row begins with its filter type, here 0 for none. The diagram gives 333 * (1 +
        // 500 * 3) = 499,833 bytes.
        raw.push_back(0);
        for (int x = 0; x < pic.width; x++) {
            std::uint32_t px = pic.pixels[y * pic.width + x];
            raw.insert(raw.end(), {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                                   static_cast<std::uint8_t>(px)});
        }
    }
    const std::vector<bytes> programs = programimages();
    std::vector<bytes> embeddedpacked;
    std::size_t embeddedsize = 0;
    for (const auto& f : velt::embeddedfiles()) {
        bytes stored(f.data, f.data + f.size);
        if (!velt::ispacked(stored)) continue;
        // Counts unpacked bytes, the base for the speeds printed for the embedded texts.
        embeddedsize += z.decode(stored)->size();
        // zlib cannot read the own form: the same stream with the zlib header and first bits.
        bytes asz = stored;
        // 0x78 0x9C is a valid zlib header (deflate, 32 KB window; 0x789C is divisible by 31, as
        // the format demands). It replaces the first two bytes of the copy.
        asz[0] = 0x78;
        asz[1] = 0x9C;
        // Deflate fills bytes from the lowest bit: bit 0 marks the last block and bits 1 and 2
        // hold its type. Setting the two low bits gives a final block and, with bit 2 clear, type
        // 01, the fixed Huffman codes.
        asz[2] |= 3;
        embeddedpacked.push_back(asz);
    }

    std::printf("inputs: text %zu bytes, diagram %dx%d (%zu raw bytes), %zu program images of 4000 bytes, "
                "%zu embedded texts (%zu bytes)\n\n",
                text.size(), pic.width, pic.height, raw.size(), programs.size(), embeddedpacked.size(), embeddedsize);

    if (wanted("inflate")) {
        std::printf("inflate (ratio = our speed / zlib's; goal >= 0.5)\n");
        bytes out(text.size() + 16);
        for (int level : {6, 1}) {
            bytes packed = zlibcompress(text, level);
            // Both sides unpack the same stream, so the ratio compares the decoders and not how
            // well the data was packed.
            auto [o, t] = duel([&] { z.decode(packed, text.size()); }, [&] { zlibuncompress(packed, out); });
            std::string what = "1 MB text, zlib level " + std::to_string(level) + " stream";
            row(what.c_str(), text.size(), o, t, "zlib");
        }
        bytes ours = *z.compress(text, false);
        auto [o, t] = duel([&] { z.decode(ours, text.size()); }, [&] { zlibuncompress(ours, out); });
        row("1 MB text, our encoder's stream", text.size(), o, t, "zlib");
        bytes rawout(raw.size() + 16);
        bytes rawpacked = *z.compress(raw, false);
        // o and t are bound to the first duel's result; std::tie assigns the new times to them, so
        // row() must have printed the old ones by now.
        std::tie(o, t) = duel([&] { z.decode(rawpacked, raw.size()); }, [&] { zlibuncompress(rawpacked, rawout); });
        row("diagram rows, our encoder's stream", raw.size(), o, t, "zlib");
        // Shared by the embedded texts and program images, so each must unpack to at most 65,536
        // bytes; uncompress stops early when the buffer is full and zlib's time would then cover
        // only part of the work.
        bytes small(1 << 16);
        std::tie(o, t) = duel([&] {
            for (const auto& e : embeddedpacked) z.decode(e);
        }, [&] {
            for (const auto& e : embeddedpacked) zlibuncompress(e, small);
        });
        row("embedded texts", embeddedsize, o, t, "zlib");
        std::vector<bytes> packedprograms;
        for (const auto& p : programs) packedprograms.push_back(*z.compress(p, false));
        std::tie(o, t) = duel([&] {
            for (const auto& p : packedprograms) z.decode(p, 4000);
        }, [&] {
            for (const auto& p : packedprograms) zlibuncompress(p, small);
        });
        row("program images", programs.size() * 4000, o, t, "zlib");
    }

    if (wanted("encode")) {
        std::printf("\nencode (ratio = our speed / zlib level 1's; goal > 1)\n");
        auto compare = [&](const char* what, const std::vector<bytes>& inputs) {
            // Sizes and the comparison with the reference encoder are gathered in a pass of their
            // own, outside the timed loops.
            std::size_t total = 0, oursize = 0, theirsize = 0;
            bool same = true;
            for (const auto& in : inputs) {
                total += in.size();
                bytes o = *z.compress(in, false);
                oursize += o.size();
                theirsize += zlibcompress(in, 1).size();
                // After the first difference the && no longer runs the reference encoder, and the
                // result stays false for the whole group.
                same = same && o == velt::testing::referencecompress(in, false);
            }
            auto [o, t] = duel([&] {
                for (const auto& in : inputs) z.compress(in, false);
            }, [&] {
                for (const auto& in : inputs) zlibcompress(in, 1);
            });
            row(what, total, o, t, "zlib -1");
            std::printf("%44s size ours %.1f%%, zlib -1 %.1f%%; output %s the reference encoder's\n", "",
                        100.0 * oursize / total, 100.0 * theirsize / total, same ? "identical to" : "DIFFERS from");
        };
        compare("1 MB text", {text});
        compare("diagram rows", {raw});
        compare("program images", programs);
        std::vector<bytes> texts;
        for (const auto& e : embeddedpacked) texts.push_back(*z.decode(e));
        // An empty group would make total 0 and the percentages a division by zero.
        if (!texts.empty()) compare("embedded texts", texts);
    }

    if (wanted("dynamic")) {
        std::printf("\nencode, dynamic mode (size ratio = ours / theirs, speed ratio = ours / theirs;\n"
                    "goal vs zlib -6: size <= 1.00x, speed >= 1.50x)\n");
        const velt::image photopic = photo();
        // The rows are taken back out of our own finished PNG, so the rivals compress exactly the
        // filtered bytes our writer produced, and the filter choice does not affect the
        // comparison.
        const bytes diagramrows = pngrows(*velt::pngmem::savetomem(pic.pixels, pic.width, pic.height));
        const bytes photorows = pngrows(*velt::pngmem::savetomem(photopic.pixels, photopic.width, photopic.height));
        const std::vector<bytes> pdfstreams = velt::bench::pdfstreams(velt::bench::logdaypdf());
        // The libdeflate entry below captures this pointer by reference, so it may be freed only
        // after the last compare().
        libdeflate_compressor* ld = libdeflate_alloc_compressor(6);
        bytes ldout;
        std::vector<contender> theirs = {
            {"zlib -1", [](const bytes& in) { return zlibcompress(in, 1).size(); }},
            {"zlib -6", [](const bytes& in) { return zlibcompress(in, 6).size(); }},
            {"zlib -9", [](const bytes& in) { return zlibcompress(in, 9).size(); }},
            {"libdeflate 6", [&](const bytes& in) {
                 // The bound ensures that the output fits. ldout lives outside the lambda and
                 // keeps its capacity between calls, so repeated calls need no new allocation.
                 ldout.resize(libdeflate_zlib_compress_bound(ld, in.size()));
                 return libdeflate_zlib_compress(ld, in.data(), in.size(), ldout.data(), ldout.size());
             }},
        };
        // mode: the one the program uses on such data (picture rows: what the PNG writer takes).
        auto compare = [&](const char* what, const std::vector<bytes>& inputs, velt::zmode mode) {
            std::size_t total = 0, oursize = 0;
            for (const auto& in : inputs) {
                total += in.size();
                oursize += z.compress(in, false, mode)->size();
            }
            std::printf("%s: %zu bytes in %zu stream%s, ours %zu bytes (%.1f%%)\n", what, total, inputs.size(),
                        inputs.size() == 1 ? "" : "s", oursize, 100.0 * oursize / total);
            for (const contender& c : theirs) {
                std::size_t theirsize = 0;
                for (const auto& in : inputs) theirsize += c.pack(in);
                // Our encoder is timed anew against each rival, so both figures on a line come
                // from the same stretch of machine load.
                auto [o, t] = duel([&] {
                    for (const auto& in : inputs) z.compress(in, false, mode);
                }, [&] {
                    for (const auto& in : inputs) c.pack(in);
                });
                // The two ratios read in opposite directions: sizes are ours / theirs, so below 1
                // is better, while speeds come from t / o, so above 1 is better. 300,000 bytes
                // against 320,000 prints 0.938x.
                std::printf("  vs %-13s size %8zu bytes  ratio %5.3fx   speed ours %7.1f MB/s theirs %7.1f MB/s  ratio %5.2fx\n",
                            c.name, theirsize, static_cast<double>(oursize) / theirsize, total / o / 1e6, total / t / 1e6,
                            t / o);
            }
        };
        compare("1 MB text", {text}, velt::zmode::dynamic);
        compare("diagram rows (filtered as our PNG writer does; picture mode)", {diagramrows}, velt::zmode::picture);
        compare("photo rows (filtered as our PNG writer does; picture mode)", {photorows}, velt::zmode::picture);
        compare("5000-event PDF's streams", pdfstreams, velt::zmode::dynamic);
        libdeflate_free_compressor(ld);
    }

    if (wanted("png"))
        std::printf("\nPNG write (size ratio = ours / theirs, speed ratio = ours / theirs;\n"
                    "goal: size <= 1.00x libpng default's and for charts <= 1.00x optipng -o2's,\n"
                    "speed >= 1.00x libpng level 1's)\n");
    for (const auto& [name, im] :
         {std::pair<const char*, velt::image>{"chart", chart()}, {"diagram", pic}, {"photo", photo()}}) {
        // The if above covers only the heading, so this break is what skips the section when it
        // was not asked for.
        if (!wanted("png")) break;
        // Pixel bytes without the filter byte of each row: 499,500 for the diagram, where
        // raw.size() is 499,833.
        const std::size_t rawbytes = static_cast<std::size_t>(im.width) * im.height * 3;
        const bytes ours = *velt::pngmem::savetomem(im.pixels, im.width, im.height);
        std::printf("%s %dx%d: ours %zu bytes; pixels read back by libpng %s\n", name, im.width, im.height, ours.size(),
                    libpngload(ours) == im.pixels ? "identical" : "DIFFER");
        for (int level : {-1, 1}) {
            const bytes theirs = libpngsave(im, level);
            auto [o, t] = duel([&] { velt::pngmem::savetomem(im.pixels, im.width, im.height); },
                               [&] { libpngsave(im, level); });
            const std::string writer = level < 0 ? "libpng" : "libpng1";
            // Both strings travel on the child's command line, so they must match the names
            // coldsave() tests for: libpng1 selects level 1, and name selects the same picture as
            // here.
            const double co = coldseconds("ours", name), ct = coldseconds(writer, name);
            std::printf("  vs %-14s size %8zu bytes  ratio %5.3fx   speed ours %6.1f MB/s theirs %6.1f MB/s  ratio %5.2fx;"
                        " fresh process ratio %5.2fx\n",
                        level < 0 ? "libpng default" : "libpng level 1", theirs.size(),
                        static_cast<double>(ours.size()) / theirs.size(), rawbytes / o / 1e6, rawbytes / t / 1e6, t / o,
                        co > 0 ? ct / co : 0.0);
        }
        // optipng starts from libpng's default file, not ours, so its size is independent of our
        // encoder.
        if (const std::size_t opti = optipngsize(libpngsave(im)))
            std::printf("  vs %-14s size %8zu bytes  ratio %5.3fx\n", "optipng -o2", opti,
                        static_cast<double>(ours.size()) / opti);
        else
            std::printf("  vs optipng -o2: optipng not found\n");
    }

    if (wanted("read")) {
        std::printf("\nPNG read (ratio = our speed / libpng's)\n");
        bytes ours = *velt::pngmem::savetomem(pic.pixels, pic.width, pic.height);
        bytes theirs = libpngsave(pic);
        // Both readers load the same file, first ours and then libpng's, so a reader's speed on
        // the other writer's output shows as well.
        auto [o, t] = duel([&] { velt::pngmem::load(ours); }, [&] { libpngload(ours); });
        row("read our PNG", raw.size(), o, t, "libpng");
        std::tie(o, t) = duel([&] { velt::pngmem::load(theirs); }, [&] { libpngload(theirs); });
        row("read libpng's PNG", raw.size(), o, t, "libpng");
        // Checks our reader against libpng's on the file that our writer did not produce.
        bool exact = velt::pngmem::load(theirs)->pixels == libpngload(theirs);
        std::printf("%44s pixels %s\n", "", exact ? "identical" : "DIFFER");
    }
    return 0;
}
