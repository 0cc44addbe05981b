// zlib as the oracle: it must read what we write, and we must read what it writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include "codecs/checksums.h"
#include "codecs/zcodec.h"
#include "unit/codecs/samples.h"

namespace velt {
namespace {

std::optional<bytes> zlibinflate(const bytes& in, std::size_t expected) {
    bytes out(expected + 1);
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return std::nullopt;
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;  // includes a wrong Adler-32
    return out;
}

bytes zlibdeflate(const bytes& in, int level, int strategy) {
    bytes out(compressBound(static_cast<uLong>(in.size())) + 64);
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(zlibinterop, zlibreadsourstreams) {
    for (const auto& s : testing::variedsamples()) {
        bytes ours = *zcodec{}.compress(s, false);
        std::optional<bytes> back = zlibinflate(ours, s.size());
        ASSERT_TRUE(back) << "size " << s.size();
        EXPECT_EQ(*back, s);
    }
}

TEST(zlibinterop, wereadzlibatallevelsandstrategies) {
    std::vector<testing::sample> inputs = testing::variedsamples();
    inputs.push_back(testing::textsample(1 << 20, 11));  // several blocks
    inputs.push_back(testing::noisesample(200000, 12));  // stored blocks at level 0
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& in : inputs) {
        for (int level = 0; level <= 9; level++) {
            for (int strategy : strategies) {
                bytes packed = zlibdeflate(in, level, strategy);
                std::optional<bytes> out = zcodec{}.decode(packed, in.size());
                ASSERT_TRUE(out) << "size " << in.size() << " level " << level << " strategy " << strategy;
                ASSERT_EQ(*out, in) << "size " << in.size() << " level " << level << " strategy " << strategy;
            }
        }
    }
}

// Every size from empty up to a few hundred bytes, the varied shapes, and inputs long enough
// for many blocks: zlib (which checks the Adler-32) and our decoder read them back exactly.
TEST(zlibinterop, dynamicmodestreamsinflateateverysize) {
    std::vector<testing::sample> inputs = testing::variedsamples();
    inputs.push_back({});
    for (std::size_t n = 1; n <= 300; n++) inputs.push_back(testing::textsample(n, static_cast<unsigned>(n)));
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 65535u, 65536u, 200000u}) inputs.push_back(testing::noisesample(n, 9));
    inputs.push_back(testing::textsample(1 << 20, 11));
    testing::sample switching;  // text, noise and runs in turns: the block split must cope
    for (unsigned i = 0; i < 12; i++) {
        testing::sample part = i % 3 == 0   ? testing::textsample(30000, i)
                               : i % 3 == 1 ? testing::noisesample(20000, i)
                                            : testing::periodsample(25000, 3 + i);
        switching.insert(switching.end(), part.begin(), part.end());
    }
    inputs.push_back(switching);
    for (const zmode mode : {zmode::dynamic, zmode::picture}) {
        for (const auto& in : inputs) {
            const int m = static_cast<int>(mode);
            std::optional<bytes> packed = zcodec{}.compress(in, false, mode);
            ASSERT_TRUE(packed) << "size " << in.size() << " mode " << m;
            std::optional<bytes> viazlib = zlibinflate(*packed, in.size());
            ASSERT_TRUE(viazlib) << "size " << in.size() << " mode " << m;
            ASSERT_EQ(*viazlib, in) << "size " << in.size() << " mode " << m;
            std::optional<bytes> viaours = zcodec{}.decode(*packed, in.size());
            ASSERT_TRUE(viaours) << "size " << in.size() << " mode " << m;
            ASSERT_EQ(*viaours, in) << "size " << in.size() << " mode " << m;
        }
    }
}

// Incompressible input costs only the stored blocks' few bytes in either dynamic mode;
// compressible input ends up no larger than zlib's default level makes it. Noise with some
// bits always clear (a logo's pixels) is stepped over by the search, but its literals must
// still be coded as tightly as zlib codes them.
TEST(zlibinterop, dynamicmodesizes) {
    const testing::sample noise = testing::noisesample(300000, 4);
    for (const zmode mode : {zmode::dynamic, zmode::picture}) {
        const bytes packednoise = *zcodec{}.compress(noise, false, mode);
        EXPECT_LE(packednoise.size(), noise.size() + noise.size() / 1000 + 11) << static_cast<int>(mode);
    }
    testing::sample masked = testing::noisesample(48000, 5);
    for (std::size_t i = 0; i < masked.size(); i++) masked[i] &= i % 3 == 0 ? 0x3F : i % 3 == 1 ? 0x7F : 0xFF;
    for (const auto& in : {testing::textsample(1 << 20, 3), testing::periodsample(100000, 300), masked}) {
        const bytes ours = *zcodec{}.compress(in, false, zmode::dynamic);
        EXPECT_LE(ours.size(), zlibdeflate(in, 6, Z_DEFAULT_STRATEGY).size()) << "size " << in.size();
    }
}

// Both checksums agree with zlib's at every length around their block sizes and when a long
// input is summed in pieces.
TEST(zlibinterop, checksumsmatchzlib) {
    const testing::sample data = testing::noisesample(70000, 8);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; n++) lengths.push_back(n);
    for (std::size_t n : {5551u, 5552u, 5553u, 70000u}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        for (std::size_t at : {0u, 1u, 3u}) {
            if (at + n > data.size()) continue;
            const std::span<const std::uint8_t> part(data.data() + at, n);
            EXPECT_EQ(crc32(part), ::crc32(0, part.data(), static_cast<uInt>(n))) << n << " at " << at;
            EXPECT_EQ(adler32(part), ::adler32(1, part.data(), static_cast<uInt>(n))) << n << " at " << at;
        }
    }
    const std::span<const std::uint8_t> all(data);
    EXPECT_EQ(crc32(all.subspan(777), crc32(all.first(777))), ::crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(adler32(all.subspan(777), adler32(all.first(777))), ::adler32(1, data.data(), static_cast<uInt>(data.size())));
}

TEST(zlibinterop, ownformisnotastandardstream) {
    bytes text = testing::textsample(500);
    EXPECT_FALSE(zlibinflate(*zcodec{}.compress(text, true), text.size()));
}

}  // namespace
}  // namespace velt
