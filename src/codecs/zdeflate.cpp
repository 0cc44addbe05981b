// Encoder (encode side of zcodec): one block of fixed Huffman codes. Repeats are searched only
// at intervals: every search-interval positions after a miss, 10 positions after the end of a
// hit; the nearest earlier position with the same three bytes is taken, never a longer one.
// The nearest position is found through hash chains instead of a backwards scan; the chains
// visit earlier positions nearest first, so the result is the same.
#include <array>
#include <chrono>
#include <cstring>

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
constexpr int khashbits = 15;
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

class bitwriter {
public:
    explicit bitwriter(bytes& out) : out_(out) {}
    void put(std::uint32_t value, int n) {
        acc_ |= std::uint64_t{value} << cnt_;
        cnt_ += n;
        if (cnt_ >= 32) {
            for (int i = 0; i < 4; i++) out_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
            acc_ >>= 32;
            cnt_ -= 32;
        }
    }
    void flush() {
        while (cnt_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            cnt_ -= 8;
        }
        cnt_ = 0;
        acc_ = 0;
    }

private:
    bytes& out_;
    std::uint64_t acc_ = 0;
    int cnt_ = 0;
};

std::uint32_t hash3(const std::uint8_t* p) {
    std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v * 2654435761u) >> (32 - khashbits);
}

// Finds the nearest earlier position with the same three bytes through hash chains.
class matchfinder {
public:
    explicit matchfinder(const std::uint8_t* in) : in_(in) {
        head_.assign(std::size_t{1} << khashbits, -1);
        prev_.resize(kchainsize);
    }
    // Makes every position before p findable.
    void insertupto(std::size_t p) {
        for (; next_ < p; next_++) {
            std::uint32_t h = hash3(in_ + next_);
            prev_[next_ % kchainsize] = head_[h];
            head_[h] = static_cast<std::int32_t>(next_);
        }
    }
    // Nearest j in [p - kwindow, p - 1] with in[j..j+2] == in[p..p+2], or -1.
    long nearest(std::size_t p) const {
        std::int32_t j = head_[hash3(in_ + p)];
        while (j >= 0 && p - static_cast<std::size_t>(j) <= kwindow) {
            if (std::memcmp(in_ + j, in_ + p, 3) == 0) return j;
            j = prev_[static_cast<std::size_t>(j) % kchainsize];
        }
        return -1;
    }

private:
    const std::uint8_t* in_;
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

}  // namespace

std::optional<bytes> zcodec::compress(std::span<const std::uint8_t> in, bool ownform) const {
    const std::size_t n = in.size();
    if (n == 0) return std::nullopt;
    if (n > kmaxinput) {
        log_("error: %zu bytes are too many to compress", n);
        return std::nullopt;
    }
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    const fixedtables& t = tables();
    bytes out;
    out.reserve(n + n / 8 + 16);  // fixed literals take at most 9 bits
    bitwriter bw(out);
    const std::uint8_t* src = in.data();

    if (ownform) {
        out.push_back(0x00);
        out.push_back(0x04);
        bw.put(0, 3);
    } else {
        out.push_back(0x78);
        out.push_back(0x9C);
        bw.put(0b011, 3);  // BFINAL 1, BTYPE 01
    }
    auto literal = [&](std::uint8_t v) { bw.put(t.literal[v].bits, t.literal[v].len); };
    literal(src[0]);
    if (n > 1) literal(src[1]);

    matchfinder finder(src);
    std::uint32_t k = searchinterval;
    std::uint32_t c = 0;
    bool broke = false;
    std::size_t breakpos = 0;
    std::size_t checkmark = kfirstcheck;
    for (std::size_t p = 2; p < n; p++) {
        c++;
        if (c < k) {
            literal(src[p]);
        } else {
            long j = -1;
            if (n - p >= kminremaining) {
                finder.insertupto(p);
                j = finder.nearest(p);
            }
            if (j >= 0) {
                std::size_t maxlen = n - p < kmaxmatch ? n - p : kmaxmatch;
                std::size_t len = 3;
                while (len < maxlen && src[j + len] == src[p + len]) len++;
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
    bw.flush();
    auto blockend = clock::now();
    std::uint32_t sum = appendadler32 ? adler32(in) : 0;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));

    auto now = clock::now();
    auto total = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (total > kslowlogms) {
        auto tail = std::chrono::duration_cast<std::chrono::milliseconds>(now - blockend).count();
        log_("compressed %u=>%u bytes %ums (adler32: %ums) break after %d bytes",
             static_cast<unsigned>(n), static_cast<unsigned>(out.size()),
             static_cast<unsigned>(total), static_cast<unsigned>(tail), static_cast<int>(breakpos));
    }
    return out;
}

}  // namespace velt
