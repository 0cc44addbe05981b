#include "codecs/zcodec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "codecs/checksums.h"
#include "support/logcapture.h"
#include "unit/codecs/referenceencoder.h"
#include "unit/codecs/samples.h"

namespace velt {
namespace {

bytes fromtext(const std::string& s) { return bytes(s.begin(), s.end()); }

// Writes hand-made deflate streams: fields least significant bit first, codes most
// significant bit first.
struct bitstream {
    bytes out;
    int nbits = 0;
    bitstream& put(std::uint32_t v, int n) {
        for (int i = 0; i < n; i++, nbits++) {
            if (nbits % 8 == 0) out.push_back(0);
            out.back() |= static_cast<std::uint8_t>(((v >> i) & 1) << (nbits % 8));
        }
        return *this;
    }
    bitstream& code(std::uint32_t c, int n) {
        for (int i = n - 1; i >= 0; i--) put((c >> i) & 1, 1);
        return *this;
    }
};

bitstream withheader(int b0, int b1) {
    bitstream s;
    s.put(static_cast<std::uint32_t>(b0), 8).put(static_cast<std::uint32_t>(b1), 8);
    return s;
}

void fixedliteral(bitstream& s, int v) {
    if (v < 144)
        s.code(0x30 + v, 8);
    else
        s.code(0x190 + v - 144, 9);
}

TEST(zcodec, pagestoptextpacksto25bytesandback) {
    bytes text = fromtext("serial stopped.\r\n");
    std::optional<bytes> packed = zcodec{}.compress(text, true);
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->size(), 25u);
    EXPECT_EQ((*packed)[0], 0x00);
    EXPECT_EQ((*packed)[1], 0x04);
    std::uint32_t sum = adler32(text);
    EXPECT_EQ((*packed)[21], sum >> 24);
    EXPECT_EQ((*packed)[22], (sum >> 16) & 0xFF);
    EXPECT_EQ((*packed)[23], (sum >> 8) & 0xFF);
    EXPECT_EQ((*packed)[24], sum & 0xFF);
    std::optional<bytes> back = zcodec{}.decode(*packed);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
}

TEST(zcodec, ownformandzlibformdifferonlyinheaderandfirstbits) {
    bytes text = testing::textsample(3000);
    bytes own = *zcodec{}.compress(text, true);
    bytes std_ = *zcodec{}.compress(text, false);
    ASSERT_EQ(own.size(), std_.size());
    EXPECT_EQ(std_[0], 0x78);
    EXPECT_EQ(std_[1], 0x9C);
    EXPECT_EQ(own[2] & 7, 0);
    EXPECT_EQ(std_[2] & 7, 3);
    for (std::size_t i = 3; i < own.size(); i++) ASSERT_EQ(own[i], std_[i]) << i;
    EXPECT_EQ((own[2] >> 3), (std_[2] >> 3));
    EXPECT_EQ(*zcodec{}.decode(own), text);
    EXPECT_EQ(*zcodec{}.decode(std_), text);
}

TEST(zcodec, fastsearchgivesthereferenceoutput) {
    for (const auto& s : testing::variedsamples()) {
        for (bool own : {false, true}) {
            std::optional<bytes> fast = zcodec{}.compress(s, own);
            ASSERT_TRUE(fast);
            ASSERT_EQ(*fast, testing::referencecompress(s, own)) << "size " << s.size();
            std::optional<bytes> back = zcodec{}.decode(*fast);
            ASSERT_TRUE(back);
            ASSERT_EQ(*back, s);
        }
    }
}

TEST(zcodec, searchesonlyatintervals) {
    // A repeat right after the first bytes is not found before position 101.
    bytes in(300);
    for (std::size_t i = 0; i < in.size(); i++) in[i] = static_cast<std::uint8_t>(i < 150 ? i % 7 : 200 + i % 3);
    zcodec z;
    bytes out = *z.compress(in, true);
    // Literals only would be 2 + ceil((3 + 300 * 8.x + 7) / 8) + 4 bytes; a match at 101
    // covers up to 150 so the stream is much shorter.
    EXPECT_LT(out.size(), 2 + 300 + 4 - 40u);
    zcodec never;
    never.searchinterval = 100000;
    bytes literal = *never.compress(in, true);
    EXPECT_GT(literal.size(), out.size());
    EXPECT_EQ(*zcodec{}.decode(literal), in);
}

TEST(zcodec, repeatwithinthelasttenbytesisnotused) {
    // 100 distinct bytes, then a repeat of the first 12 bytes at the very end: too close to
    // the end for a search, so the output is as long as with no search at all.
    bytes in;
    for (int i = 0; i < 99; i++) in.push_back(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 9; i++) in.push_back(static_cast<std::uint8_t>(i));
    zcodec never;
    never.searchinterval = 1000000;
    EXPECT_EQ(*zcodec{}.compress(in, true), *never.compress(in, true));
}

TEST(zcodec, checksumoffwritesfourzerobytes) {
    zcodec z;
    z.appendadler32 = false;
    bytes out = *z.compress(fromtext("hello hello hello"), false);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(bytes(out.end() - 4, out.end()), bytes(4, 0));
    EXPECT_FALSE(zcodec{}.compress(bytes{}, false));
}

TEST(zcodec, dynamicmodeoptions) {
    // Empty input still makes a whole stream: header, one empty final block, checksum 1.
    const bytes empty = *zcodec{}.compress(bytes{}, false, zmode::dynamic);
    EXPECT_EQ(empty, (bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(zcodec{}.decode(empty), bytes{});
    // The own form exists only with fixed codes.
    testsupport::logcapture log;
    for (const zmode mode : {zmode::dynamic, zmode::picture})
        EXPECT_FALSE(zcodec{}.compress(fromtext("abc"), true, mode)) << static_cast<int>(mode);
    EXPECT_TRUE(log.has("error: the own form is written with fixed codes only"));
    zcodec nosum;
    nosum.appendadler32 = false;
    const bytes text = testing::textsample(5000);
    const bytes out = *nosum.compress(text, false, zmode::dynamic);
    EXPECT_EQ(bytes(out.end() - 4, out.end()), bytes(4, 0));
    EXPECT_EQ(zcodec{}.inflate(out).failure, zfailure::checksum);  // zeros are no checksum of it
}

// The match search keeps its tables per thread: what an earlier, larger input left in them
// must not change the next stream, in either mode and past 65536 bytes (where the picture
// mode's narrow entries wrap).
TEST(zcodec, dynamicmodesreusednotrace) {
    std::vector<testing::sample> inputs = {testing::textsample(200000, 7), testing::periodsample(100000, 300),
                                           testing::noisesample(70000, 3), testing::textsample(3000, 8)};
    testing::sample mixed = testing::textsample(90000, 9);
    const testing::sample noise = testing::noisesample(50000, 10);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    inputs.push_back(mixed);
    const testing::sample before = testing::textsample(1 << 20, 12);
    for (const zmode mode : {zmode::dynamic, zmode::picture}) {
        for (const auto& in : inputs) {
            bytes fresh;
            std::thread t([&] { fresh = *zcodec{}.compress(in, false, mode); });
            t.join();
            ASSERT_TRUE(zcodec{}.compress(before, false, mode));
            EXPECT_EQ(*zcodec{}.compress(in, false, mode), fresh) << "size " << in.size() << " mode " << static_cast<int>(mode);
        }
    }
}

// Ends a hand-made zlib-form stream: zero bits to the byte boundary, then the Adler-32 of `text`.
bytes withtrailer(const bitstream& s, const std::string& text) {
    bytes out = s.out;
    const std::uint32_t sum = adler32(fromtext(text));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

bitstream fixedblock(int b0, int b1, const std::string& literals, bool final = true) {
    bitstream s = withheader(b0, b1);
    s.put(final ? 1 : 0, 1).put(1, 2);
    for (char c : literals) fixedliteral(s, c);
    s.code(0, 7);
    return s;
}

// Hand-made streams, each with its exact outcome: the output, or the reason of the failure.
TEST(zcodec, handmadestreams) {
    struct streamcase {
        const char* what;
        bytes in;
        std::optional<std::string> out;
        zfailure failure = zfailure::none;
    };
    std::vector<streamcase> cases;
    auto ok = [&](const char* what, bytes in, std::string out) { cases.push_back({what, std::move(in), out}); };
    auto bad = [&](const char* what, bytes in, zfailure f) { cases.push_back({what, std::move(in), std::nullopt, f}); };
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(1, 2);
        for (char c : std::string("abc")) fixedliteral(s, c);
        s.code(1, 7).put(0, 5);  // length 3, distance 1
        s.code(0, 7);
        ok("fixed block with overlapping copy", withtrailer(s, "abcccc"), "abcccc");
        bad("the same with a wrong checksum", withtrailer(s, "abccc"), zfailure::checksum);
        bad("the same without its checksum", s.out, zfailure::truncated);
        bytes three = withtrailer(s, "abcccc");
        three.pop_back();
        bad("the same with three checksum bytes", three, zfailure::truncated);
        bytes longer = withtrailer(s, "abcccc");
        longer.push_back(0x55);
        ok("bytes after the checksum are not read", longer, "abcccc");
    }
    {
        bitstream s = withheader(0x00, 0x04);
        s.put(0, 3);  // 000: final fixed block in the own form
        for (char c : std::string("abc")) fixedliteral(s, c);
        s.code(0, 7);
        ok("own form 000 header", s.out, "abc");
        ok("own form: the trailer is not read", withtrailer(s, "xyz"), "abc");
    }
    {
        // Own form cut right after the last literal: the zero bits past the end read as the
        // end-of-block code, so the output so far stands.
        bitstream s = withheader(0x00, 0x04);
        s.put(0, 3);
        for (char c : std::string("abc")) fixedliteral(s, c);
        ok("own form cut before its end code", s.out, "abc");
        ok("own form of header bytes only", bytes{0x00, 0x04}, "");
    }
    {
        bitstream s = withheader(0x78, 0x01);
        s.put(1, 1).put(0, 2);  // stored, final
        s.put(0, 5);            // to the byte boundary
        s.put(5, 16).put(5 ^ 0xFFFF, 16);
        for (char c : std::string("hello")) s.put(static_cast<std::uint8_t>(c), 8);
        ok("zlib stored block", withtrailer(s, "hello"), "hello");
        bytes cut(s.out.begin(), s.out.end() - 2);
        bad("zlib stored block cut short", cut, zfailure::truncated);
        bad("zlib stored block cut in its length", bytes(s.out.begin(), s.out.begin() + 5), zfailure::truncated);
    }
    {
        bitstream s = withheader(0x78, 0x01);
        s.put(0, 1).put(0, 2).put(0, 5).put(2, 16).put(2 ^ 0xFFFF, 16).put('h', 8).put('i', 8);
        s.put(1, 1).put(1, 2);
        fixedliteral(s, '!');
        s.code(0, 7);
        ok("stored block then fixed block", withtrailer(s, "hi!"), "hi!");
    }
    {
        bitstream s = fixedblock(0x78, 0x9C, "ab", false);
        bad("zlib form whose only block is not final", s.out, zfailure::truncated);
        bad("zlib form of header bytes only", bytes{0x78, 0x9C}, zfailure::truncated);
        bitstream own = fixedblock(0x00, 0x04, "ab", false);
        own.put(0, 3);  // the own form's 000 header: final fixed block, at once ended
        ok("own form: a 000 header after a block ends the stream", own.out, "ab");
    }
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(1, 2);
        for (char c : std::string("abcdef")) fixedliteral(s, c);
        bytes cut(s.out.begin(), s.out.end() - 2);
        // The cut leaves five bits of the code of "e": read as zeros they would make a "`".
        bad("zlib form cut inside a block", cut, zfailure::truncated);
    }
    {
        bitstream s = fixedblock(0x78, 0xBB, "ab");  // 0x78BB: FDICT set, check bits valid
        bad("preset dictionary", withtrailer(s, "ab"), zfailure::dictionary);
        bitstream wide = fixedblock(0x88, 0x98, "ab");  // window 64K: no zlib header, own rules
        ok("a header that is no zlib header reads under the own rules", wide.out, "ab");
    }
    {
        bitstream s = withheader(0x78, 0x01);
        s.put(1, 1).put(0, 2).put(0, 5).put(5, 16).put(7, 16);
        bad("stored block with bad length complement", s.out, zfailure::storedlength);
    }
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(3, 2);
        bad("block type 3", s.out, zfailure::blocktype);
        bitstream own = withheader(0x00, 0x04);
        own.put(1, 1).put(3, 2);
        bad("block type 3 in the own form", own.out, zfailure::blocktype);
    }
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(1, 2);
        fixedliteral(s, 'a');
        s.code(1, 7).put(1, 5);  // distance 2 with one byte out
        s.code(0, 7);
        bad("distance before the start", withtrailer(s, "a"), zfailure::distancetoofar);
    }
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(1, 2);
        fixedliteral(s, 'a');
        s.code(0xC6, 8);  // symbol 286
        bad("length symbol 286", s.out, zfailure::lengthcode);
    }
    {
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(1, 2);
        fixedliteral(s, 'a');
        s.code(1, 7).code(30, 5);
        bad("distance code 30", s.out, zfailure::distancecode);
    }
    {
        // Dynamic block whose repeat code 16 runs from the last literal/length length into
        // the distance lengths: 'a':1, 256:2, 257:2, distances 0 and 1: 2.
        bitstream s = withheader(0x78, 0x9C);
        s.put(1, 1).put(2, 2);
        s.put(258 - 257, 5).put(2 - 1, 5).put(18 - 4, 4);
        const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int sym : order) s.put(sym == 1 || sym == 2 || sym == 16 || sym == 18 ? 2 : 0, 3);
        // Code-length codes: 1=00 2=01 16=10 18=11.
        s.code(3, 2).put(97 - 11, 7);     // 97 zeros
        s.code(0, 2);                     // 'a' length 1
        s.code(3, 2).put(138 - 11, 7);    // 98..235
        s.code(3, 2).put(20 - 11, 7);     // 236..255
        s.code(1, 2);                     // 256 length 2
        s.code(2, 2).put(0, 2);           // repeat 3 times: 257, dist 0, dist 1
        s.code(0, 1);                     // 'a'
        s.code(3, 2);                     // 257: length 3
        s.code(0, 2);                     // distance 1
        s.code(2, 2);                     // end of block
        ok("dynamic block, repeat across the alphabets", withtrailer(s, "aaaa"), "aaaa");
    }
    for (const auto& c : cases) {
        const zdecoded got = zcodec{}.inflate(c.in);
        EXPECT_EQ(got.failure, c.failure) << c.what << ": " << zfailuretext(got.failure);
        EXPECT_EQ(got.data.has_value(), c.out.has_value()) << c.what;
        if (got.data && c.out) {
            EXPECT_EQ(std::string(got.data->begin(), got.data->end()), *c.out) << c.what;
        }
        EXPECT_EQ(zcodec{}.decode(c.in).has_value(), c.out.has_value()) << c.what;
    }
}

TEST(zcodec, everyfailurehasitsowntext) {
    std::set<std::string_view> texts;
    for (int f = 0; f <= static_cast<int>(zfailure::dictionary); f++) {
        std::string_view t = zfailuretext(static_cast<zfailure>(f));
        EXPECT_FALSE(t.empty());
        EXPECT_TRUE(texts.insert(t).second) << t;
    }
}

TEST(zcodec, failureslogtheirtexts) {
    testsupport::logcapture log;
    bitstream type3 = withheader(0x78, 0x9C);
    type3.put(1, 1).put(3, 2);
    EXPECT_FALSE(zcodec{}.decode(type3.out));
    EXPECT_TRUE(log.has("zlib")) << log.text();
    EXPECT_TRUE(log.has("error: wrong blockheader 3 bitbuf=")) << log.text();

    // A dynamic block whose literal/length code lacks the bits that follow: in the own form
    // "code not found" ends the block and the output so far stands; in the zlib form the
    // stream is refused.
    for (int form : {0x0004, 0x789C}) {
        bitstream s = withheader(form >> 8, form & 0xFF);
        s.put(1, 1).put(2, 2);
        s.put(0, 5).put(0, 5).put(18 - 4, 4);
        const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int sym : order) s.put(sym == 1 || sym == 18 ? 1 : 0, 3);  // 1 = 0, 18 = 1
        s.code(1, 1).put(97 - 11, 7);
        s.code(0, 1);                   // 'a' length 1 ("0"), nothing else: "1" is no code
        s.code(1, 1).put(138 - 11, 7);  // 98..235
        s.code(1, 1).put(22 - 11, 7);   // 236..257 (the distance length too)
        s.code(0, 1).code(1, 1).code(0, 1);
        bytes in = form == 0x789C ? withtrailer(s, "a") : s.out;
        const zdecoded got = zcodec{}.inflate(in);
        if (form == 0x789C) {
            EXPECT_EQ(got.failure, zfailure::missingcode);
            EXPECT_FALSE(got.data);
        } else {
            ASSERT_TRUE(got.data);
            EXPECT_EQ(std::string(got.data->begin(), got.data->end()), "a");
        }
    }
    EXPECT_TRUE(log.has("error: code not found")) << log.text();
}

TEST(zcodec, outputboundrefusesexpansion) {
    bytes zeros(100000, 0);
    bytes packed = *zcodec{}.compress(zeros, false);
    EXPECT_TRUE(zcodec{}.decode(packed, zeros.size()));
    EXPECT_FALSE(zcodec{}.decode(packed, zeros.size() - 1));
}

TEST(zcodec, hostiledynamicblockstopsatthesymbollimitandthebound) {
    // Canonical codes 285 = "0", 'a' = "10", 256 = "11", distance 0 = "0": after one 'a' the
    // zero bits past the input mean "258 bytes at distance 1" until the per-block limit of
    // 100 symbols per input byte.
    bitstream s = withheader(0x00, 0x04);  // the own form reads the zeros past the end
    s.put(1, 1).put(2, 2);
    s.put(286 - 257, 5).put(0, 5).put(18 - 4, 4);
    const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int sym : order) s.put(sym == 18 ? 1 : sym == 1 || sym == 2 ? 2 : 0, 3);
    // Code-length codes: 18 = 0, 1 = 10, 2 = 11.
    s.code(0, 1).put(97 - 11, 7);   // 0..96
    s.code(3, 2);                   // 97: 2
    s.code(0, 1).put(138 - 11, 7);  // 98..235
    s.code(0, 1).put(20 - 11, 7);   // 236..255
    s.code(3, 2);                   // 256: 2
    s.code(0, 1).put(28 - 11, 7);   // 257..284
    s.code(2, 2);                   // 285: 1
    s.code(2, 2);                   // distance 0: 1
    s.code(2, 2);                   // 'a'
    std::size_t n = s.out.size();
    std::optional<bytes> all = zcodec{}.decode(s.out);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1 + 258 * (100 * n - 1));
    EXPECT_EQ(zcodec{}.inflate(s.out, 100000).failure, zfailure::outputbound);
    // The zlib form of the same stream runs past its input: refused at once.
    s.out[0] = 0x78;
    s.out[1] = 0x9C;
    EXPECT_EQ(zcodec{}.inflate(s.out).failure, zfailure::truncated);
}

}  // namespace
}  // namespace velt
