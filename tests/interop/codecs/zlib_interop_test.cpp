// zlib as the oracle: it must read what we write, and we must read what it writes.
#include <gtest/gtest.h>
#include <zlib.h>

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

TEST(zlibinterop, ownformisnotastandardstream) {
    bytes text = testing::textsample(500);
    EXPECT_FALSE(zlibinflate(*zcodec{}.compress(text, true), text.size()));
}

}  // namespace
}  // namespace velt
