// Encoder (encode side of zcodec): one block of fixed Huffman codes. Repeats are searched only
// at intervals: every search-interval positions after a miss, 10 positions after the end of a
// hit; the nearest earlier position with the same three bytes is taken, never a longer one.
// The nearest position is found through hash chains instead of a backwards scan; the chains
// visit earlier positions nearest first, so the result is the same.
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

#include "codecs/bitwriter.h"
#include "codecs/checksums.h"
#include "codecs/deflateformat.h"
#include "codecs/zcodec.h"
#include "foundation/log.h"

namespace velt {

namespace {

using namespace deflateformat;

const logmodule log_{"zlib"};

constexpr std::size_t kwindow = 32000;        // farthest repeat taken
constexpr std::size_t kminremaining = 10;     // no search this close to the end
constexpr std::uint32_t kslowinterval = 1000;  // interval once the time budget is spent
constexpr std::size_t kfirstcheck = 100000;   // first time check, then every kcheckstep
constexpr std::size_t kcheckstep = 50000;
constexpr unsigned kslowlogms = 400;
constexpr std::size_t kmaxinput = 0x7FFFFFFF;  // positions are kept as 32-bit numbers
constexpr int kminhashbits = 8;
constexpr int kmaxhashbits = 15;
constexpr std::size_t kchainsize = 32768;  // > kwindow: a live chain link is never overwritten

struct code {
    std::uint32_t bits;  // already bit-reversed, extra bits above the code
    std::uint8_t len;
};

struct fixedtables {
    std::array<code, 256> literal{};
    std::array<code, kmaxmatch + 1> length{};  // code + extra bits for each match length
    fixedtables() {
        for (int v = 0; v < 256; v++) {
            std::uint32_t c = v < 144 ? 0x30 + v : 0x190 + (v - 144);
            int n = v < 144 ? 8 : 9;
            literal[v] = {reversebits(c, n), static_cast<std::uint8_t>(n)};
        }
        for (int l = 3; l <= kmaxmatch; l++) {
            int i = 28;
            while (klengthbase[i] > l) i--;
            int sym = kfirstlength + i;
            std::uint32_t c = sym < 280 ? sym - 256 : 0xC0 + (sym - 280);
            int n = sym < 280 ? 7 : 8;
            length[l] = {reversebits(c, n) | (static_cast<std::uint32_t>(l - klengthbase[i]) << n),
                         static_cast<std::uint8_t>(n + klengthextra[i])};
        }
    }
};

const fixedtables& tables() {
    static const fixedtables t;
    return t;
}


// Hash of the three bytes at p, read as one word: p + 3 must lie inside the input.
std::uint32_t hash3(const std::uint8_t* p, int bits) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return ((v & 0xFFFFFF) * 2654435761u) >> (32 - bits);
}

std::uint32_t load3(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Finds the nearest earlier position with the same three bytes: a plain backwards scan over
// the closest few positions (runs), then hash chains, which list earlier positions nearest
// first. Chains are filled up to the search position when a search needs them.
class matchfinder {
public:
    // Tables sized to the input: small inputs (program images, short texts) should not pay
    // for clearing a table meant for megabytes. The sizes do not change which match is found.
    matchfinder(const std::uint8_t* in, std::size_t n) : in_(in), n_(n) {}
    // Nearest j in [p - kwindow, p - 1] with in[j..j+2] == in[p..p+2], or -1. Needs p + 3 to
    // be inside the input.
    long nearest(std::size_t p) {
        const std::uint32_t want = load3(in_ + p);
        const std::size_t low = p > kdirectscan ? p - kdirectscan : 0;
        for (std::size_t j = p; j-- > low;)
            if (load3(in_ + j) == want) return static_cast<long>(j);
        if (low == 0) return -1;
        if (head_.empty()) {
            hashbits_ = std::bit_width(n_) < kminhashbits ? kminhashbits
                        : std::bit_width(n_) > kmaxhashbits ? kmaxhashbits
                                                            : static_cast<int>(std::bit_width(n_));
            head_.assign(std::size_t{1} << hashbits_, -1);
            prev_.resize(n_ < kchainsize ? std::bit_ceil(n_) : kchainsize);
            prevmask_ = prev_.size() - 1;
        }
        insertupto(p);
        std::int32_t j = head_[hash3(in_ + p, hashbits_)];
        while (j >= 0 && p - static_cast<std::size_t>(j) <= kwindow) {
            if (static_cast<std::size_t>(j) < low && load3(in_ + j) == want) return j;
            j = prev_[static_cast<std::size_t>(j) & prevmask_];
        }
        return -1;
    }

private:
    static constexpr std::size_t kdirectscan = 8;

    // Makes every position before p findable through the chains.
    void insertupto(std::size_t p) {
        // Positions older than the window are never looked at again.
        if (p > kchainsize && next_ < p - kchainsize) next_ = p - kchainsize;
        for (; next_ < p; next_++) {
            std::uint32_t h = hash3(in_ + next_, hashbits_);
            prev_[next_ & prevmask_] = head_[h];
            head_[h] = static_cast<std::int32_t>(next_);
        }
    }

    const std::uint8_t* in_;
    std::size_t n_;
    int hashbits_ = 0;
    std::size_t prevmask_ = 0;  // prev_ has a power-of-two size
    std::size_t next_ = 0;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
};

void putdistance(bitwriter& bw, std::size_t d) {
    int i = kdistcodes - 1;
    while (kdistbase[i] > d) i--;
    bw.put(reversebits(static_cast<std::uint32_t>(i), 5) |
               (static_cast<std::uint32_t>(d - kdistbase[i]) << 5),
           5 + kdistextra[i]);
}

// The two bytes of the zlib header (or of the own form) and the block's first bits.
void streamhead(bytes& out, bitwriter& bw, bool ownform) {
    if (ownform) {
        out[0] = 0x00;
        out[1] = 0x04;
        bw.put(0, 3);
    } else {
        out[0] = 0x78;
        out[1] = 0x9C;
        bw.put(0b011, 3);  // BFINAL 1, BTYPE 01
    }
}

// The stream's trailer: the Adler-32 of the input, most significant byte first.
void appendchecksum(bytes& out, std::uint32_t sum) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
}

// A log line for a compression that took long, with the time of its checksum and where the
// time budget made the search sparse.
void logslow(std::size_t in, std::size_t out, std::chrono::steady_clock::time_point start,
             std::chrono::steady_clock::time_point blockend, std::size_t breakpos) {
    const auto now = std::chrono::steady_clock::now();
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (total <= kslowlogms) return;
    const auto tail = std::chrono::duration_cast<std::chrono::milliseconds>(now - blockend).count();
    log_("compressed %u=>%u bytes %ums (adler32: %ums) break after %d bytes", static_cast<unsigned>(in),
         static_cast<unsigned>(out), static_cast<unsigned>(total), static_cast<unsigned>(tail),
         static_cast<int>(breakpos));
}

}  // namespace

std::optional<bytes> zcodec::compress(std::span<const std::uint8_t> in, bool ownform, zmode mode) const {
    if (mode != zmode::fixed && ownform) {
        log_("error: the own form is written with fixed codes only");
        return std::nullopt;
    }
    try {
        return mode == zmode::fixed ? compressblock(in, ownform) : compressdynamic(in, mode);
    } catch (const std::bad_alloc&) {
        log_("error: out of memory compressing %zu bytes", in.size());
        return std::nullopt;
    }
}

std::optional<bytes> zcodec::compressblock(std::span<const std::uint8_t> in, bool ownform) const {
    const std::size_t n = in.size();
    if (n == 0) return std::nullopt;
    if (n > kmaxinput) {
        log_("error: %zu bytes are too many to compress", n);
        return std::nullopt;
    }
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    const fixedtables& t = tables();
    // Literals take at most 9 bits, a match of 3 or more bytes at most 31.
    // The buffer is sized for the worst case up front.
    bytes out(2 + n + n / 8 + 16);
    bitwriter bw(out.data() + 2);
    const std::uint8_t* src = in.data();

    streamhead(out, bw, ownform);
    auto literal = [&](std::uint8_t v) { bw.put(t.literal[v].bits, t.literal[v].len); };
    literal(src[0]);
    if (n > 1) literal(src[1]);

    matchfinder finder(src, n);
    std::uint32_t k = searchinterval;
    std::uint32_t c = 0;
    bool broke = false;
    std::size_t breakpos = 0;
    std::size_t checkmark = kfirstcheck;
    for (std::size_t p = 2; p < n; p++) {
        c++;
        if (c < k) {
            // The literals up to the next search (or the next time check) in one go.
            std::size_t run = k - c;
            if (run > n - p) run = n - p;
            if (!broke && p + run > checkmark + 1) run = checkmark + 1 - p > 0 ? checkmark + 1 - p : 1;
            std::size_t i = 0;
            for (; i + 1 < run; i += 2) {  // two codes of at most 9 bits per write
                const code& a = t.literal[src[p + i]];
                const code& b = t.literal[src[p + i + 1]];
                bw.put(a.bits | b.bits << a.len, a.len + b.len);
            }
            if (i < run) literal(src[p + i]);
            c += static_cast<std::uint32_t>(run - 1);
            p += run - 1;
        } else {
            long j = -1;
            if (n - p >= kminremaining) j = finder.nearest(p);
            if (j >= 0) {
                std::size_t maxlen = n - p < kmaxmatch ? n - p : kmaxmatch;
                std::size_t len = matchlength(src + j, src + p, 3, maxlen);
                bw.put(t.length[len].bits, t.length[len].len);
                putdistance(bw, p - static_cast<std::size_t>(j));
                p += len - 1;
                c = k - k / 10;
            } else {
                literal(src[p]);
                c = 0;
            }
        }
        if (!broke && p > checkmark) {
            checkmark = p + kcheckstep;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
            if (ms.count() > timebudgetms) {
                broke = true;
                breakpos = p;
                k = kslowinterval;
            }
        }
    }
    bw.put(0, 7);  // end of block
    out.resize(static_cast<std::size_t>(bw.flush() - out.data()));
    const auto blockend = clock::now();
    appendchecksum(out, appendadler32 ? adler32(in) : 0);
    logslow(n, out.size(), start, blockend, breakpos);
    return out;
}

}  // namespace velt
