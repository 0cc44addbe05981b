/*
 * Tests the PNG writer and reader in memory. Pictures from the writer are read back and compared,
 * while pngbuilder makes the files the writer would not produce: palettes, unsupported formats,
 * damaged data and wrong chunk lengths. Its calls are chained in file order, from the signature it
 * starts with to end(), which adds IEND and returns the bytes. Refusals are checked twice, by the
 * empty result and by the message in the captured log.
 */
#include "codecs/pngmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codecs/checksums.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// Appends v highest byte first, the order PNG uses for its numbers: 40 becomes 0, 0, 0, 40.
void put32(bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A PNG put together chunk by chunk; `length` overrides the chunk's length field.
struct pngbuilder {
    bytes out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The CRC covers the type and the data but not the length, so `at` is taken after the length
    // is written. An overriding length changes that field alone; the data and the CRC stay those
    // of the real bytes.
    pngbuilder& chunk(const char* type, const bytes& data, std::optional<std::uint32_t> length = {}) {
        put32(out, length ? *length : static_cast<std::uint32_t>(data.size()));
        std::size_t at = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        put32(out, crc32(std::span(out).subspan(at)));
        return *this;
    }
    pngbuilder& ihdr(int w, int h, int depth, int colour, int interlace = 0) {
        bytes d;
        put32(d, static_cast<std::uint32_t>(w));
        put32(d, static_cast<std::uint32_t>(h));
        // The two zeros are the compression and filter methods, for which PNG defines only 0. With
        // the interlace byte the header has its 13 bytes.
        d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0, 0,
                           static_cast<std::uint8_t>(interlace)});
        return chunk("IHDR", d);
    }
    // raw holds the rows as PNG stores them, each led by its filter byte. It must not be empty,
    // because compress then returns nothing to dereference.
    pngbuilder& idat(const bytes& raw) { return chunk("IDAT", *zcodec{}.compress(raw, false)); }
    bytes end() {
        chunk("IEND", {});
        return out;
    }
};

TEST(pngmem, savedimagesreadbackunchanged) {
    const int w = 37, h = 11;
    std::vector<std::uint32_t> px(w * h);
    // The unsigned product wraps, which spreads the values over all four bytes; the alpha form
    // must bring back the top byte and the plain form must clear it.
    for (int i = 0; i < w * h; i++) px[i] = static_cast<std::uint32_t>(i * 2654435761u);
    std::optional<bytes> rgba = pngmem::savetomemalpha(px, w, h);
    ASSERT_TRUE(rgba);
    std::optional<pngpicture> back = pngmem::load(*rgba);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, w);
    EXPECT_EQ(back->height, h);
    EXPECT_TRUE(back->alpha);
    EXPECT_EQ(back->pixels, px);

    std::optional<pngpicture> rgb = pngmem::load(*pngmem::savetomem(px, w, h));
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->alpha);
    for (int i = 0; i < w * h; i++) ASSERT_EQ(rgb->pixels[i], px[i] & 0xFFFFFF);

    std::optional<pngpicture> white = pngmem::load(*pngmem::white(1, 1));
    ASSERT_TRUE(white);
    EXPECT_EQ(white->pixels, std::vector<std::uint32_t>{0xFFFFFF});
}

TEST(pngmem, writersrefuseunusablesizes) {
    std::vector<std::uint32_t> px(4);
    EXPECT_FALSE(pngmem::savetomem(px, 0, 1));
    EXPECT_FALSE(pngmem::savetomem(px, 3, 2));  // fewer pixels than 3 x 2
    // Long enough for the widths below, so the refusals come from the width. The row bytes must
    // stay under 100000: 33333 * 3 = 99999 passes and 33334 * 3 = 100002 does not; with alpha
    // 24999 * 4 = 99996 passes and 25000 * 4 = 100000 does not.
    std::vector<std::uint32_t> wide(33334);
    EXPECT_FALSE(pngmem::savetomem(wide, 33334, 1));
    EXPECT_TRUE(pngmem::savetomem(wide, 33333, 1));
    EXPECT_FALSE(pngmem::savetomemalpha(wide, 25000, 1));
    EXPECT_TRUE(pngmem::savetomemalpha(wide, 24999, 1));
}

TEST(pngmem, palettewithtrnsgivesitsalphas) {
    bytes plte;
    for (int i = 0; i < 5; i++) plte.insert(plte.end(), {static_cast<std::uint8_t>(i * 50), 1, 2});
    // Filter byte 0, then one palette index for each of the five pixels.
    bytes raw = {0, 0, 1, 2, 3, 4};
    bytes with = pngbuilder().ihdr(5, 1, 8, 3).chunk("PLTE", plte).chunk("tRNS", {10, 20, 30}).idat(raw).end();
    std::optional<pngpicture> p = pngmem::load(with);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->alpha);
    // tRNS covers only the first three entries, so entries 3 and 4 become opaque: index 3 has red
    // 150 = 0x96 and alpha 0xFF. Without tRNS the top byte stays 0.
    EXPECT_EQ(p->pixels, (std::vector<std::uint32_t>{0x0A000102, 0x14320102, 0x1E640102, 0xFF960102,
                                                      0xFFC80102}));
    bytes without = pngbuilder().ihdr(5, 1, 8, 3).chunk("PLTE", plte).idat(raw).end();
    p = pngmem::load(without);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->alpha);
    EXPECT_EQ(p->pixels[4], 0xC80102u);
}

TEST(pngmem, readerrefusals) {
    bytes good = *pngmem::white(2, 2);
    bytes trailing = good;
    trailing.insert(trailing.end(), 30, 0);
    bytes badsig = good;
    badsig[3] = 'X';
    bytes grey = pngbuilder().ihdr(1, 1, 8, 0).idat({0, 0x80}).end();
    bytes grey16 = pngbuilder().ihdr(1, 1, 16, 0).idat({0, 0x80, 0}).end();
    bytes interlaced = pngbuilder().ihdr(1, 1, 8, 2, 1).idat({0, 1, 2, 3}).end();
    // A 2x2 picture with 3 bytes a pixel needs 2 * (1 + 2 * 3) = 14 bytes; this is one row of 7,
    // the two numbers in the expected message.
    bytes shortdata = pngbuilder().ihdr(2, 2, 8, 2).idat({0, 1, 2, 3, 4, 5, 6}).end();
    bytes badfilter = pngbuilder().ihdr(1, 1, 8, 2).idat({5, 1, 2, 3}).end();
    bytes notzlib = pngbuilder().ihdr(1, 1, 8, 2).chunk("IDAT", {0x78, 0x9C, 0xFF}).end();
    bytes toomuch = pngbuilder().ihdr(1, 1, 8, 2).idat({0, 1, 2, 3, 4}).end();
    bytes pixel = *zcodec{}.compress(bytes{0, 1, 2, 3}, false);
    bytes badsum = pixel;
    // Spoils only the checksum inside the zlib stream; chunk() computes a fitting CRC over the
    // changed bytes, so the chunk itself is sound.
    badsum.back() ^= 1;
    bytes badchecksum = pngbuilder().ihdr(1, 1, 8, 2).chunk("IDAT", badsum).end();
    // Drops the four checksum bytes and the last byte of the compressed data.
    bytes cutstream = pngbuilder().ihdr(1, 1, 8, 2).chunk("IDAT", bytes(pixel.begin(), pixel.end() - 5)).end();
    struct refusal {
        const char* what;
        bytes data;
        const char* logged;
    };
    const refusal cases[] = {
        {"empty", bytes(1, 0), "pngmem.load: l=0!!!"},
        {"too short", bytes(good.begin(), good.begin() + 19), "could not read"},
        {"trailing data after IEND", trailing, "could not read"},
        {"bad signature", badsig, "header error "},
        {"greyscale", grey, "  datatype 0 not yet supported :("},
        {"16-bit greyscale", grey16, "  datatype (16 Bit) 0 not yet supported :("},
        {"interlaced", interlaced, "  interlaced not yet supported :("},
        {"too little data", shortdata, "  error memsize 7 2x2 => 14"},
        {"unknown filter", badfilter, "  unknown filter2 5 y=0 1x1"},
        {"undecodable data", notzlib, "pngmem.load: could not decompress!!!"},
        {"more data than the image needs", toomuch, "pngmem.load: could not decompress!!!"},
        {"image data with a wrong checksum", badchecksum, "pngmem.load: could not decompress!!!"},
        {"image data cut before its end", cutstream, "pngmem.load: could not decompress!!!"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that a message from an earlier case cannot satisfy this
        // one.
        testsupport::logcapture log;
        std::span<const std::uint8_t> data(c.data);
        // Cut from a one-byte vector to get a valid pointer with length 0. The null span after the
        // loop has its own message.
        if (std::string(c.what) == "empty") data = data.first(0);
        EXPECT_FALSE(pngmem::load(data)) << c.what;
        EXPECT_TRUE(log.has(c.logged)) << c.what << ": " << log.text();
    }
    testsupport::logcapture log;
    EXPECT_FALSE(pngmem::load(std::span<const std::uint8_t>()));
    EXPECT_TRUE(log.has("pngmem.load: mf=NULL!!!"));
    EXPECT_FALSE(pngmem::load(grey));
    EXPECT_TRUE(log.has("  ERROR"));
}

TEST(pngmem, oversizedchunksarecutnotoverrun) {
    // IHDR of 40 bytes, PLTE of 300 entries, tRNS of 400 bytes and an IDAT whose length field
    // points far past the end of the file.
    bytes ihdr;
    put32(ihdr, 1);
    put32(ihdr, 1);
    // Depth 8 and colour type 3 complete the 13 bytes that count; the 0xEE bytes after them must
    // be ignored.
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
    ihdr.resize(40, 0xEE);
    bytes plte(900, 7), trns(400, 9);
    // The single pixel is index 0: colour 7, 7, 7 from PLTE and alpha 9 from tRNS, hence
    // 0x09070707.
    bytes png = pngbuilder().chunk("IHDR", ihdr).chunk("PLTE", plte).chunk("tRNS", trns).idat({0, 0}).end();
    std::optional<pngpicture> p = pngmem::load(png);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pixels, std::vector<std::uint32_t>{0x09070707});

    // The stated length also takes in the chunk's own CRC and the IEND chunk. These bytes land
    // behind the zlib stream, and the pixel must still come out.
    bytes lying = pngbuilder().ihdr(1, 1, 8, 2).chunk("IDAT", *zcodec{}.compress(bytes{0, 1, 2, 3}, false),
                                                      0x7FFFFFF0).end();
    std::optional<pngpicture> q = pngmem::load(lying);  // the IDAT is cut at the end of the input
    ASSERT_TRUE(q);
    EXPECT_EQ(q->pixels, std::vector<std::uint32_t>{0x010203});
}

}  // namespace
}  // namespace velt
