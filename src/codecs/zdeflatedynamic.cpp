// Encoder, dynamic mode (encode side of zcodec): streams for ordinary inflaters (PDF, PNG).
//
// The match search looks at every position through hash chains and defers a match by one
// position when the next position starts a longer one (lazy matching). Symbols collect into
// blocks; a block ends where an entropy estimate says two Huffman codes cost less than one,
// and each block is written with its own codes, with the fixed codes or stored, whichever is
// the smallest.
//
// Format notes:
// - Dynamic block header (RFC 1951 3.2.7): HLIT-257 (5 bits), HDIST-1 (5), HCLEN-4 (4), the
//   code-length code's lengths (3 bits each, in kcodelenorder), then the literal/length and
//   distance lengths as one sequence in the code-length code, with 16 (repeat the previous
//   2 extra bits + 3 times), 17 (3 extra bits + 3 zeros) and 18 (7 extra bits + 11 zeros).
// - Every code written is complete: a code with fewer than two used symbols gets two one-bit
//   codes, which every inflater takes (zlib refuses incomplete literal/length codes).
// - A stored block holds at most 65535 bytes, after padding to a byte boundary.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "codecs/bitwriter.h"
#include "codecs/checksums.h"
#include "codecs/deflateformat.h"
#include "codecs/zcodec.h"
#include "foundation/log.h"

namespace velt {

namespace {

using namespace deflateformat;

const logmodule log_{"zlib"};

// The search and block limits, in one table to tune against the benchmarks: one row per kind
// of data a caller names (zmode).
struct tuning {
    std::uint32_t window;       // farthest repeat taken
    std::uint32_t chainlength;  // chain links followed per search
    std::uint32_t goodlength;   // after a match this long the look-ahead follows a quarter of them
    std::uint32_t lazylength;   // a match this long is taken without a look-ahead
    std::uint32_t nicelength;   // a match this long ends the search
    std::uint32_t far3;         // a three-byte repeat farther back costs more than its literals
    std::size_t blockitems;     // symbols held before a block must be written
    std::size_t splitchunk;     // symbols between two block-split checks
    std::uint32_t chainkey;     // bytes the positions of a long chain share (5 to 8)
    std::uint32_t insertlong;   // of a longer match only the last this many positions are made findable
    std::uint32_t shortchain;   // links followed on the four-byte chain
    std::uint32_t literalrun;   // searches in a row without a repeat before the search steps ahead
    std::uint32_t slotbits;     // 16 or 32: width of the chain entries (below)
    std::uint32_t deeplength;   // after a match this long the next search follows deepchain links
    std::uint32_t deepchain;
};
// Text (PDF content streams) has long repeats worth a deep search; filtered picture rows are
// mostly literals with short repeats, where a shallow search finds nearly as much in half the time,
// except after a long repeat (flat areas, drawn lines), where the next one is likely long too.
constexpr tuning ktuning[] = {
    {32767, 24, 8, 48, 258, 4096, std::size_t{1} << 15, 4096, 8, 64, 8, 32, 32, 258, 24},  // zmode::dynamic
    {32767, 4, 8, 4, 258, 4096, std::size_t{1} << 15, 4096, 6, 64, 2, 32, 16, 32, 24},    // zmode::picture
    // Packed indices: short repeats of them are not worth their codes (as zlib's filtered
    // strategy finds), long ones are searched deep; blocks split often, as lines and labels come.
    {32767, 512, 64, 258, 258, 1, std::size_t{1} << 15, 1024, 6, 258, 64, 1000, 32, 258, 512},  // zmode::indexed
};
// Past literalrun misses the search skips one position more for every this many further ones:
// noise (a logo's pixels) then costs little more than its literals.
constexpr int kliteralstepshift = 4;

constexpr std::size_t kmaxinput = 0x7FFFFFFF;  // positions are kept as 32-bit numbers
constexpr std::size_t kchainsize = 32768;      // > window: a live chain link is never overwritten
constexpr int kminhashbits = 8;
constexpr int kmaxhashbits = 15;
constexpr int kmaxhash3bits = 12;
constexpr int kmaxcodelenbits = 7;
constexpr int kcodelenrepeat = 16, kcodelenzeros = 17, kcodelenlongzeros = 18;
constexpr std::size_t kstoredmax = 65535;
constexpr int kminmatch = 3;
constexpr std::size_t khashbytes = 4;  // a search reads four bytes at its position

// One symbol of a block: a literal (dist 0, litlen the byte) or a match (litlen its length).
struct item {
    std::uint16_t litlen;
    std::uint16_t dist;
};

struct symbolstats {
    std::array<std::uint32_t, kmaxlitlen> litlen{};
    std::array<std::uint32_t, kmaxdist> dist{};
    void add(const symbolstats& o) {
        for (std::size_t i = 0; i < litlen.size(); i++) litlen[i] += o.litlen[i];
        for (std::size_t i = 0; i < dist.size(); i++) dist[i] += o.dist[i];
    }
};

struct symboltables {
    std::array<std::uint8_t, kmaxmatch + 1> lengthsym{};  // match length -> index into klengthbase
    std::array<std::uint8_t, 256> distlow{};              // distance - 1 (up to 256) -> distance code
    std::array<std::uint8_t, 256> disthigh{};             // (distance - 1) >> 7 beyond that
    std::array<std::uint8_t, kmaxlitlen> fixedlit{};
    std::array<std::uint8_t, kmaxdist> fixeddist{};
    symboltables() {
        for (int l = kminmatch, i = 0; l <= kmaxmatch; l++) {
            while (i + 1 < 29 && klengthbase[i + 1] <= l) i++;
            lengthsym[l] = static_cast<std::uint8_t>(i);
        }
        for (int d = 1, i = 0; d <= 256; d++) {
            while (i + 1 < kdistcodes && kdistbase[i + 1] <= d) i++;
            distlow[d - 1] = static_cast<std::uint8_t>(i);
        }
        for (int k = 2, i = 0; k < 256; k++) {
            const int d = (k << 7) + 1;
            while (i + 1 < kdistcodes && kdistbase[i + 1] <= d) i++;
            disthigh[k] = static_cast<std::uint8_t>(i);
        }
        for (int s = 0; s < kmaxlitlen; s++) fixedlit[s] = static_cast<std::uint8_t>(fixedlength(s));
        fixeddist.fill(5);
    }
    int distcode(std::uint32_t d) const { return d <= 256 ? distlow[d - 1] : disthigh[(d - 1) >> 7]; }
};

const symboltables& tables() {
    static const symboltables t;
    return t;
}

// ---------------------------------------------------------------- Huffman codes

// Optimal code lengths in place (Moffat and Katajainen): a holds the weights in increasing
// order and gets each one's code length; n >= 2.
void minimumredundancy(std::uint32_t* a, int n) {
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; next++) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = static_cast<std::uint32_t>(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; next--) a[next] = a[a[next]] + 1;
    int avail = 1, used = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (avail > 0) {
        while (root >= 0 && a[root] == static_cast<std::uint32_t>(depth)) {
            used++;
            root--;
        }
        while (avail > used) {
            a[next--] = static_cast<std::uint32_t>(depth);
            avail--;
        }
        avail = 2 * used;
        depth++;
        used = 0;
    }
}

// Code lengths for freq[0..n), none longer than limit, 0 for unused symbols. A code that would
// be too deep is built again from flattened frequencies.
void buildlengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* len) {
    std::array<int, kmaxlitlen> sym;
    std::array<std::uint32_t, kmaxlitlen> weight, a;
    int m = 0;
    for (int s = 0; s < n; s++) {
        len[s] = 0;
        if (freq[s]) {
            sym[m++] = s;
            weight[s] = freq[s];
        }
    }
    if (m < 2) {
        const int first = m ? sym[0] : 0;
        len[first] = 1;
        len[first == 0 ? 1 : 0] = 1;
        return;
    }
    for (;;) {
        std::sort(sym.begin(), sym.begin() + m, [&](int x, int y) {
            return weight[x] != weight[y] ? weight[x] < weight[y] : x < y;
        });
        for (int i = 0; i < m; i++) a[i] = weight[sym[i]];
        minimumredundancy(a.data(), m);
        if (a[0] <= static_cast<std::uint32_t>(limit)) break;  // a[0] is the least frequent symbol's
        for (int i = 0; i < m; i++) weight[sym[i]] = (weight[sym[i]] >> 1) | 1;
    }
    for (int i = 0; i < m; i++) len[sym[i]] = static_cast<std::uint8_t>(a[i]);
}

// Canonical codes (RFC 1951 3.2.2), bit-reversed for least-significant-first output.
void buildcodes(const std::uint8_t* len, int n, std::uint16_t* code) {
    std::array<std::uint32_t, kmaxbits + 1> count{}, next{};
    for (int s = 0; s < n; s++) count[len[s]]++;
    count[0] = 0;
    std::uint32_t c = 0;
    for (int b = 1; b <= kmaxbits; b++) {
        c = (c + count[b - 1]) << 1;
        next[b] = c;
    }
    for (int s = 0; s < n; s++)
        code[s] = len[s] ? static_cast<std::uint16_t>(reversebits(next[len[s]]++, len[s])) : 0;
}

struct blockcode {
    std::array<std::uint8_t, kmaxlitlen> litlen{};
    std::array<std::uint8_t, kmaxdist> dist{};
    std::array<std::uint16_t, kmaxlitlen> litcode{};
    std::array<std::uint16_t, kmaxdist> distcode{};
    void codes() {
        buildcodes(litlen.data(), kmaxlitlen, litcode.data());
        buildcodes(dist.data(), kmaxdist, distcode.data());
    }
};

const blockcode& fixedcode() {
    static const blockcode c = [] {
        blockcode f;
        f.litlen = tables().fixedlit;
        f.dist = tables().fixeddist;
        f.codes();
        return f;
    }();
    return c;
}

// The literal/length and distance lengths of a dynamic block, run-length coded.
struct header {
    int hlit = 0, hdist = 0, hclen = 0;
    std::array<std::uint8_t, kmaxlitlen + kmaxdist> runsym{};
    std::array<std::uint8_t, kmaxlitlen + kmaxdist> runextra{};
    int runs = 0;
    std::array<std::uint32_t, kcodelencodes> freq{};
    std::array<std::uint8_t, kcodelencodes> len{};
    std::array<std::uint16_t, kcodelencodes> code{};

    void emit(int sym, int extra) {
        runsym[runs] = static_cast<std::uint8_t>(sym);
        runextra[runs++] = static_cast<std::uint8_t>(extra);
        freq[sym]++;
    }
    void build(const blockcode& c) {
        hlit = kmaxlitlen;
        while (hlit > kfirstlength && c.litlen[hlit - 1] == 0) hlit--;
        hdist = kmaxdist;
        while (hdist > 1 && c.dist[hdist - 1] == 0) hdist--;
        std::array<std::uint8_t, kmaxlitlen + kmaxdist> all;
        std::copy_n(c.litlen.begin(), hlit, all.begin());
        std::copy_n(c.dist.begin(), hdist, all.begin() + hlit);
        const int total = hlit + hdist;
        for (int i = 0; i < total;) {
            const int v = all[i];
            int run = 1;
            while (i + run < total && all[i + run] == v) run++;
            i += run;
            if (v == 0) {
                for (; run >= 11; run -= std::min(run, 138)) emit(kcodelenlongzeros, std::min(run, 138) - 11);
                if (run >= 3) {
                    emit(kcodelenzeros, run - 3);
                    run = 0;
                }
            } else {
                emit(v, 0);
                run--;
                for (; run >= 3; run -= std::min(run, 6)) emit(kcodelenrepeat, std::min(run, 6) - 3);
            }
            for (; run > 0; run--) emit(v, 0);
        }
        buildlengths(freq.data(), kcodelencodes, kmaxcodelenbits, len.data());
        buildcodes(len.data(), kcodelencodes, code.data());
        hclen = kcodelencodes;
        while (hclen > 4 && len[kcodelenorder[hclen - 1]] == 0) hclen--;
    }
    static int extrabits(int sym) {
        return sym == kcodelenrepeat ? 2 : sym == kcodelenzeros ? 3 : sym == kcodelenlongzeros ? 7 : 0;
    }
    std::uint64_t bits() const {
        std::uint64_t b = 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(hclen);
        for (int s = 0; s < kcodelencodes; s++) b += std::uint64_t{freq[s]} * (len[s] + extrabits(s));
        return b;
    }
};

// ---------------------------------------------------------------- bit output

// The bit writer over a growing buffer: reserve() before each block keeps the writes inside it.
class bitsink {
public:
    explicit bitsink(bytes& out, std::size_t pos) : out_(out), bits_(out.data() + pos) {}
    void reserve(std::size_t more) {
        const std::size_t pos = static_cast<std::size_t>(bits_.at() - out_.data());
        const std::size_t need = pos + more + 16;
        if (out_.size() >= need) return;
        out_.resize(std::max(need, out_.size() + out_.size() / 2));
        bits_.moveto(out_.data() + pos);
    }
    void put(std::uint32_t value, int n) { bits_.put(value, n); }
    void align() { bits_.flush(); }
    void raw(const std::uint8_t* p, std::size_t n) {
        if (n == 0) return;
        std::memcpy(bits_.at(), p, n);
        bits_.moveto(bits_.at() + n);
    }
    std::size_t finish() { return static_cast<std::size_t>(bits_.flush() - out_.data()); }

private:
    bytes& out_;
    bitwriter bits_;
};

// ---------------------------------------------------------------- block writer

class blockwriter {
public:
    explicit blockwriter(bitsink& sink) : sink_(sink) {}

    // Writes the items (covering the input bytes given) as one block in its cheapest form.
    void write(std::span<const item> items, const symbolstats& stats, const std::uint8_t* in,
               std::size_t nbytes, bool final) {
        symbolstats freq = stats;
        freq.litlen[kendofblock]++;
        blockcode dyn;
        buildlengths(freq.litlen.data(), kmaxlitlen, kmaxbits, dyn.litlen.data());
        buildlengths(freq.dist.data(), kmaxdist, kmaxbits, dyn.dist.data());
        dyn.codes();
        header h;
        h.build(dyn);

        std::uint64_t extra = 0;
        for (int i = 0; i < 29; i++) extra += std::uint64_t{freq.litlen[kfirstlength + i]} * klengthextra[i];
        for (int i = 0; i < kdistcodes; i++) extra += std::uint64_t{freq.dist[i]} * kdistextra[i];
        const std::uint64_t dynbits = 3 + h.bits() + symbolbits(freq, dyn) + extra;
        const std::uint64_t fixbits = 3 + symbolbits(freq, fixedcode()) + extra;
        const std::uint64_t storedblocks = nbytes == 0 ? 1 : (nbytes + kstoredmax - 1) / kstoredmax;
        const std::uint64_t storedbits = (nbytes + 5 * storedblocks) * 8 + 7;

        if (storedbits < dynbits && storedbits < fixbits) {
            sink_.reserve(static_cast<std::size_t>(storedbits / 8 + 8));
            writestored(in, nbytes, final);
        } else if (dynbits < fixbits) {
            sink_.reserve(static_cast<std::size_t>(dynbits / 8 + 8));
            sink_.put(final ? 1 : 0, 1);
            sink_.put(2, 2);
            sink_.put(static_cast<std::uint32_t>(h.hlit - kfirstlength), 5);
            sink_.put(static_cast<std::uint32_t>(h.hdist - 1), 5);
            sink_.put(static_cast<std::uint32_t>(h.hclen - 4), 4);
            for (int i = 0; i < h.hclen; i++) sink_.put(h.len[kcodelenorder[i]], 3);
            for (int i = 0; i < h.runs; i++) {
                const int s = h.runsym[i];
                sink_.put(h.code[s] | static_cast<std::uint32_t>(h.runextra[i]) << h.len[s],
                          h.len[s] + header::extrabits(s));
            }
            writesymbols(items, dyn);
        } else {
            sink_.reserve(static_cast<std::size_t>(fixbits / 8 + 8));
            sink_.put(final ? 1 : 0, 1);
            sink_.put(1, 2);
            writesymbols(items, fixedcode());
        }
    }

private:
    static std::uint64_t symbolbits(const symbolstats& f, const blockcode& c) {
        std::uint64_t b = 0;
        for (int s = 0; s < kmaxlitlen; s++) b += std::uint64_t{f.litlen[s]} * c.litlen[s];
        for (int s = 0; s < kmaxdist; s++) b += std::uint64_t{f.dist[s]} * c.dist[s];
        return b;
    }

    void writestored(const std::uint8_t* in, std::size_t n, bool final) {
        do {
            const std::size_t part = std::min(n, kstoredmax);
            n -= part;
            sink_.put(final && n == 0 ? 1 : 0, 1);
            sink_.put(0, 2);
            sink_.align();
            const std::uint8_t lens[4] = {static_cast<std::uint8_t>(part), static_cast<std::uint8_t>(part >> 8),
                                          static_cast<std::uint8_t>(~part), static_cast<std::uint8_t>(~part >> 8)};
            sink_.raw(lens, 4);
            sink_.raw(in, part);
            in += part;
        } while (n > 0);
    }

    void writesymbols(std::span<const item> items, const blockcode& c) {
        const symboltables& t = tables();
        for (const item& it : items) {
            if (it.dist == 0) {
                sink_.put(c.litcode[it.litlen], c.litlen[it.litlen]);
                continue;
            }
            const int ls = t.lengthsym[it.litlen];
            const int s = kfirstlength + ls;
            sink_.put(c.litcode[s] | static_cast<std::uint32_t>(it.litlen - klengthbase[ls]) << c.litlen[s],
                      c.litlen[s] + klengthextra[ls]);
            const int ds = t.distcode(it.dist);
            sink_.put(c.distcode[ds] | static_cast<std::uint32_t>(it.dist - kdistbase[ds]) << c.dist[ds],
                      c.dist[ds] + kdistextra[ds]);
        }
        sink_.put(c.litcode[kendofblock], c.litlen[kendofblock]);
    }

    bitsink& sink_;
};

// Bits the symbols would take under their own ideal code, plus a guess at that code's header.
double estimate(const symbolstats& s) {
    constexpr double kheaderbase = 80, kheaderpersymbol = 4;
    auto part = [](const std::uint32_t* c, std::size_t n, double& used) {
        double total = 0, sum = 0;
        for (std::size_t i = 0; i < n; i++) total += c[i];
        if (total == 0) return 0.0;
        for (std::size_t i = 0; i < n; i++)
            if (c[i]) {
                sum += c[i] * std::log2(c[i] / total);
                used++;
            }
        return -sum;
    };
    double used = 0;
    double bits = part(s.litlen.data(), s.litlen.size(), used) + part(s.dist.data(), s.dist.size(), used);
    return bits + kheaderbase + kheaderpersymbol * used;
}

// ---------------------------------------------------------------- match search

// Chain and head entries hold positions modulo 2^16 or 2^32. The narrow ones take half the
// memory, so that the tables of a large picture stay in the second-level cache; the wide ones
// cost fewer instructions where the tables are small anyway (text streams). The distance back
// from a later position is exact within 65535 bytes (the window is smaller); an older narrow
// entry names some earlier position, which the search takes only after comparing its bytes.
template <typename slot>
struct chaintables {
    std::vector<slot> headlong, head4, head3, prev, prev4;
};

// Scratch kept per thread so that repeated calls (PDF pages, PNG pictures) reuse it.
struct workspace {
    chaintables<std::uint16_t> narrow;
    chaintables<std::uint32_t> wide;
    std::vector<item> items;
    chaintables<std::uint16_t>& tables(std::uint16_t) { return narrow; }
    chaintables<std::uint32_t>& tables(std::uint32_t) { return wide; }
};

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Two hash chains, nearest position first: one of four-byte prefixes, followed a few links for
// the short repeats, and one of longer prefixes (T.chainkey bytes), whose few candidates all
// promise a long repeat. Beside them one slot per three-byte prefix.
template <tuning T>
class chainfinder {
    static_assert(T.slotbits == 16 || T.slotbits == 32);
    using slot = std::conditional_t<T.slotbits == 16, std::uint16_t, std::uint32_t>;
    static constexpr std::uint64_t kslotrange = std::uint64_t{1} << T.slotbits;
    static constexpr slot kemptyslot = static_cast<slot>(kslotrange - 1);  // before the input, seen from below it

public:
    chainfinder(workspace& ws, const std::uint8_t* in, std::size_t n)
        : in_(in) {
        chaintables<slot>& w = ws.tables(slot{});
        const int width = static_cast<int>(std::bit_width(n));
        bits_ = std::clamp(width - 1, kminhashbits, kmaxhashbits);  // about one slot per two positions
        bits3_ = std::min(bits_, kmaxhash3bits);
        head_ = table(w.headlong, std::size_t{1} << bits_);
        head4_ = table(w.head4, std::size_t{1} << bits_);
        head3_ = table(w.head3, std::size_t{1} << bits3_);
        const std::size_t chain = n < kchainsize ? std::bit_ceil(std::max<std::size_t>(n, 1)) : kchainsize;
        if (w.prev.size() < chain) w.prev.resize(chain);
        if (w.prev4.size() < chain) w.prev4.resize(chain);
        // Below 65536 bytes every link read was written by this input; beyond, a link older
        // than 65535 bytes may lead to one that was not, which must not depend on earlier calls.
        if (n >= kslotrange - 1) {
            std::fill_n(w.prev.begin(), chain, kemptyslot);
            std::fill_n(w.prev4.begin(), chain, kemptyslot);
        }
        prev_ = w.prev.data();
        prev4_ = w.prev4.data();
        mask_ = chain - 1;
        keymask_ = T.chainkey >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * T.chainkey)) - 1;
        longend_ = n >= 8 ? n - 7 : 0;
        shortend_ = n >= khashbytes ? n - khashbytes + 1 : 0;
    }

    // Longest repeat of at least three bytes starting at p (0 when none), after making every
    // position up to p findable. Needs p + 4 <= n and maxlen >= 4.
    std::uint32_t search(std::size_t p, std::uint32_t maxlen, std::uint32_t chain, std::uint32_t& dist) {
        skipto(p);
        const std::uint8_t* s = in_ + p;
        const std::uint32_t w4 = load32(s);
        const std::uint32_t h3 = hash(w4 & 0xFFFFFF, bits3_), h4 = hash(w4, bits_);
        const std::size_t d3 = back(p, head3_[h3]);
        slot link = head4_[h4];
        head3_[h3] = head4_[h4] = static_cast<slot>(p);
        prev4_[p & mask_] = link;
        next_ = p + 1;
        const std::size_t lowest = p > T.window ? p - T.window : 0;
        const std::uint32_t nice = std::min(T.nicelength, maxlen);

        std::uint32_t best = 0;
        std::size_t cur = p;
        for (std::uint32_t depth = T.shortchain; depth-- > 0;) {
            const std::size_t d = back(cur, link);
            if (d - 1 >= cur - lowest) break;  // none (0), before the input or out of the window
            cur -= d;
            const std::uint8_t* c = in_ + cur;
            if (c[best] == s[best] && load32(c) == w4) {
                const auto len = static_cast<std::uint32_t>(matchlength(c, s, 4, maxlen));
                if (len > best) {
                    best = len;
                    dist = static_cast<std::uint32_t>(p - cur);
                    if (len >= std::min(T.chainkey, nice)) break;  // the long chain takes it from here
                }
            }
            link = prev4_[cur & mask_];
        }
        if (best == 0 && d3 != 0 && d3 <= p && d3 <= T.far3 && ((load32(s - d3) ^ w4) & 0xFFFFFF) == 0) {
            best = kminmatch;
            dist = static_cast<std::uint32_t>(d3);
        }
        if (p >= longend_) return best;
        const std::uint64_t key = load64(s) & keymask_;
        slot& head = head_[hashlong(key)];
        link = head;
        head = static_cast<slot>(p);
        prev_[p & mask_] = link;
        if (best >= nice) return best;
        cur = p;
        while (chain-- > 0) {
            const std::size_t d = back(cur, link);
            if (d - 1 >= cur - lowest) break;  // none (0), before the input or out of the window
            cur -= d;
            const std::uint8_t* c = in_ + cur;
            if (c[best] == s[best] && (load64(c) & keymask_) == key) {
                const auto len = static_cast<std::uint32_t>(matchlength(c, s, 4, maxlen));
                if (len > best) {
                    best = len;
                    dist = static_cast<std::uint32_t>(p - cur);
                    if (len >= nice) break;
                }
            }
            link = prev_[cur & mask_];
        }
        return best;
    }

    // Leaves the positions before p out of the chains.
    void jumpto(std::size_t p) { next_ = std::max(next_, p); }

    // Makes the positions before p findable (the three-byte slots only take search positions).
    void skipto(std::size_t p) {
        if (next_ >= p) return;
        next_ = insert(next_, std::min(p, shortend_));
        if (next_ < p) next_ = p;
    }

private:
    // How far back from position `from` the entry points: 0 or more than `from` for none.
    static std::size_t back(std::size_t from, slot entry) {
        return static_cast<std::size_t>((from - entry) & (kslotrange - 1));
    }

    // Adds the positions from..to-1 to the chains; returns to. Kept out of line: the loop
    // then holds its tables in registers.
    [[gnu::noinline]] std::size_t insert(std::size_t from, std::size_t to) {
        const std::uint8_t* in = in_;
        slot* const head = head_;
        slot* const head4 = head4_;
        slot* const prev = prev_;
        slot* const prev4 = prev4_;
        const std::size_t mask = mask_, longend = longend_;
        const std::uint64_t keymask = keymask_;
        const int bits = bits_;
        for (std::size_t q = from; q < to; q++) {
            const slot at = static_cast<slot>(q);
            slot& h4 = head4[hash(load32(in + q), bits)];
            prev4[q & mask] = h4;
            h4 = at;
            if (q < longend) {
                slot& h = head[static_cast<std::uint32_t>(((load64(in + q) & keymask) * klongmul) >> (64 - bits))];
                prev[q & mask] = h;
                h = at;
            }
        }
        return to;
    }
    static constexpr std::uint64_t klongmul = 0xCF1BBCDCB7A56463ull;

    // The first n entries of t, emptied.
    static slot* table(std::vector<slot>& t, std::size_t n) {
        if (t.size() < n) t.resize(n);
        std::fill_n(t.begin(), n, kemptyslot);
        return t.data();
    }
    static std::uint32_t hash(std::uint32_t v, int bits) { return (v * 0x2545F491u) >> (32 - bits); }
    std::uint32_t hashlong(std::uint64_t v) const {
        return static_cast<std::uint32_t>((v * klongmul) >> (64 - bits_));
    }

    const std::uint8_t* in_;
    slot* head_;
    slot* head4_;
    slot* head3_;
    slot* prev_;
    slot* prev4_;
    int bits_ = 0, bits3_ = 0;
    std::size_t mask_ = 0;
    std::uint64_t keymask_ = 0;
    std::size_t longend_ = 0, shortend_ = 0;  // first positions without 8 or 4 bytes left
    std::size_t next_ = 0;
};

// ---------------------------------------------------------------- parse and block split

template <tuning T>
class encoder {
public:
    encoder(workspace& w, const std::uint8_t* in, std::size_t n, bitsink& sink)
        : in_(in), n_(n), items_(w.items), finder_(w, in, n), blocks_(sink) {
        if (items_.size() < T.blockitems) items_.resize(T.blockitems);
    }

    void run() {
        const symboltables& t = tables();
        std::size_t p = 0;
        std::size_t misses = 0;  // searches in a row that found no repeat
        std::uint32_t last = 0;  // length of the previous symbol's repeat, 0 after a literal
        while (p < n_) {
            if (n_ - p < khashbytes) {
                literal(p++);
                continue;
            }
            std::uint32_t dist = 0;
            std::uint32_t len = finder_.search(p, maxlen(p), last >= T.deeplength ? T.deepchain : T.chainlength, dist);
            if (len < kminmatch) {
                last = 0;
                literal(p++);
                if (++misses > T.literalrun) {
                    // Noise: the positions stepped over stay out of the chains as well.
                    const std::size_t step = std::min((misses - T.literalrun) >> kliteralstepshift, n_ - p);
                    for (std::size_t i = 0; i < step; i++) literal(p++);
                    finder_.jumpto(p);
                }
                continue;
            }
            misses = 0;
            // Lazy: a longer repeat at the next position wins over this one.
            while (len < T.lazylength && n_ - (p + 1) >= khashbytes) {
                std::uint32_t dist2 = 0;
                const std::uint32_t chain = len >= T.goodlength ? T.chainlength / 4 : T.chainlength;
                const std::uint32_t len2 = finder_.search(p + 1, maxlen(p + 1), chain, dist2);
                if (len2 <= len) break;
                literal(p++);
                len = len2;
                dist = dist2;
            }
            match(len, dist, t);
            last = len;
            // The inside of a long repeat (runs, blank rows) rarely starts a better one.
            if (len > T.insertlong) finder_.jumpto(p + len - T.insertlong);
            p += len;
            finder_.skipto(p);
            chunkend(p);
        }
        finish();
    }

private:
    std::uint32_t maxlen(std::size_t p) const {
        return static_cast<std::uint32_t>(std::min<std::size_t>(kmaxmatch, n_ - p));
    }
    void literal(std::size_t p) {
        items_[count_++] = {in_[p], 0};
        chunk_.litlen[in_[p]]++;
        chunkend(p + 1);
    }
    void match(std::uint32_t len, std::uint32_t dist, const symboltables& t) {
        items_[count_++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)};
        chunk_.litlen[kfirstlength + t.lengthsym[len]]++;
        chunk_.dist[t.distcode(dist)]++;
    }
    // After each symbol, with the input position it ends at.
    void chunkend(std::size_t pos) {
        if (count_ - chunkfirst_ < T.splitchunk) return;
        closechunk(pos);
        if (count_ + T.splitchunk > T.blockitems) {
            blocks_.write({items_.data(), count_}, block_, in_ + blockbegin_, pos - blockbegin_, false);
            resetblock(pos);
        }
    }
    // Ends the chunk of symbols since the last check: it starts a block of its own when two
    // codes promise fewer bits than one.
    void closechunk(std::size_t pos) {
        if (chunkfirst_ > 0) {
            symbolstats both = block_;
            both.add(chunk_);
            if (estimate(block_) + estimate(chunk_) < estimate(both)) {
                blocks_.write({items_.data(), chunkfirst_}, block_, in_ + blockbegin_, chunkbegin_ - blockbegin_,
                              false);
                std::memmove(items_.data(), items_.data() + chunkfirst_, (count_ - chunkfirst_) * sizeof(item));
                count_ -= chunkfirst_;
                block_ = chunk_;
                blockbegin_ = chunkbegin_;
            } else {
                block_ = both;
            }
        } else {
            block_.add(chunk_);
        }
        chunk_ = {};
        chunkfirst_ = count_;
        chunkbegin_ = pos;
    }
    void resetblock(std::size_t pos) {
        count_ = chunkfirst_ = 0;
        block_ = chunk_ = {};
        blockbegin_ = chunkbegin_ = pos;
    }
    void finish() {
        if (count_ > chunkfirst_) closechunk(n_);
        blocks_.write({items_.data(), count_}, block_, in_ + blockbegin_, n_ - blockbegin_, true);
    }

    const std::uint8_t* in_;
    std::size_t n_;
    std::vector<item>& items_;
    chainfinder<T> finder_;
    blockwriter blocks_;
    std::size_t count_ = 0;       // items held
    std::size_t chunkfirst_ = 0;  // first item of the open chunk
    std::size_t blockbegin_ = 0, chunkbegin_ = 0;  // input positions
    symbolstats block_, chunk_;
};

workspace& scratch() {
    thread_local workspace w;
    return w;
}

}  // namespace

std::optional<bytes> zcodec::compressdynamic(std::span<const std::uint8_t> in, zmode mode) const {
    const std::size_t n = in.size();
    if (n > kmaxinput) {
        log_("error: %zu bytes are too many to compress", n);
        return std::nullopt;
    }
    bytes out(std::max<std::size_t>(64, n / 2));
    out[0] = 0x78;
    out[1] = 0x9C;
    bitsink sink(out, 2);
    if (mode == zmode::picture)
        encoder<ktuning[1]>(scratch(), in.data(), n, sink).run();
    else if (mode == zmode::indexed)
        encoder<ktuning[2]>(scratch(), in.data(), n, sink).run();
    else
        encoder<ktuning[0]>(scratch(), in.data(), n, sink).run();
    out.resize(sink.finish());
    const std::uint32_t sum = appendadler32 ? adler32(in) : 0;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

}  // namespace velt
