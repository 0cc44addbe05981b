// Inflater (decode side of zcodec), RFC 1951 with the own-form rule for 000 block headers.
//
// Format notes:
// - Bits are taken least significant first from each byte; Huffman codes are stored most
//   significant bit first, so the fast tables are indexed by the bit-reversed code.
// - Own form: bits past the end of the input read as 0: in a block header that is a final fixed
//   block, in a fixed block the end-of-block code, so a truncated stream ends with the output so
//   far. zlib form: reading past the end is a failure, and the Adler-32 after the final block
//   (at the next byte boundary, RFC 1950) must match.
// - Codes are canonical: within a length, symbols in increasing order; over-subscribed length
//   sets simply leave the excess codes unreachable, as a bit-by-bit search would.
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

#include "codecs/checksums.h"
#include "codecs/deflateformat.h"
#include "codecs/zcodec.h"
#include "foundation/log.h"

namespace velt {

namespace {

using namespace deflateformat;

const logmodule log_{"zlib"};

constexpr int kmaxblocks = 1000;
constexpr std::uint32_t ksymbolsperinputbyte = 100;  // per block
constexpr int kfastbits = 10;
constexpr int knotfoundbits = 16;  // a failed code search has read this many bits
constexpr std::size_t kfirstoutput = 1000;
constexpr std::size_t kfirstguessfactor = 3;
constexpr std::size_t kcopyslack = 8;  // 8-byte match copies may run past the match end
constexpr std::size_t kliteralrun = 5;  // literal codes of up to kfastbits taken per refill
constexpr unsigned kslowlogms = 400;
constexpr std::size_t kheaderbytes = 2;
constexpr std::size_t ktrailerbytes = 4;
constexpr std::uint8_t kpresetdictionary = 0x20;  // FDICT in the second header byte

// Canonical Huffman code: counts and sorted symbols for the bit-serial path, a table of the
// first kfastbits bits for the common short codes.
struct huffman {
    std::array<std::uint16_t, kmaxbits + 1> count{};
    std::array<std::uint16_t, kmaxlitlen> symbol{};
    // Entry: symbol | length << 9; 0 = take the bit-serial path.
    std::array<std::uint16_t, 1u << kfastbits> fast{};

    void build(const std::uint8_t* lengths, int n) {
        count.fill(0);
        fast.fill(0);
        for (int s = 0; s < n; s++) count[lengths[s]]++;
        count[0] = 0;
        std::array<std::uint16_t, kmaxbits + 2> offs{};
        for (int len = 1; len <= kmaxbits; len++) offs[len + 1] = offs[len] + count[len];
        for (int s = 0; s < n; s++)
            if (lengths[s]) symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
        // Fill the fast table from the canonical codes that fit their length.
        std::uint32_t code = 0;
        int index = 0;
        for (int len = 1; len <= kmaxbits; len++) {
            for (int i = 0; i < count[len]; i++, code++, index++) {
                if (len > kfastbits || code >= (1u << len)) continue;
                std::uint32_t rev = reversebits(code, len);
                std::uint16_t entry = static_cast<std::uint16_t>(symbol[index] | (len << 9));
                for (std::uint32_t k = rev; k < (1u << kfastbits); k += 1u << len) fast[k] = entry;
            }
            code <<= 1;
        }
    }
};

struct fixedcodes {
    huffman litlen, dist;
    fixedcodes() {
        std::uint8_t l[kmaxlitlen];
        for (int s = 0; s < kmaxlitlen; s++) l[s] = static_cast<std::uint8_t>(fixedlength(s));
        litlen.build(l, kmaxlitlen);
        std::uint8_t d[kmaxdist];
        std::memset(d, 5, sizeof d);
        dist.build(d, kmaxdist);
    }
};

const fixedcodes& fixed() {
    static const fixedcodes codes;
    return codes;
}

enum class blockend { done, error };

class inflater {
public:
    inflater(std::span<const std::uint8_t> in, std::size_t maxoutput)
        : in_(in.data()), n_(in.size()), max_(maxoutput) {
        std::uint64_t limit = std::uint64_t{ksymbolsperinputbyte} * n_;
        symbollimit_ = limit > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(limit);
    }

    std::optional<bytes> run() {
        refill();
        // The two header bytes, whatever their value; only a valid zlib header (deflate, a
        // window of at most 32K, the check bits) enables stored blocks and the strict rules.
        zlibform_ = n_ >= kheaderbytes && (in_[0] & 0x0F) == 8 && (in_[0] >> 4) <= 7 &&
                    ((in_[0] << 8) | in_[1]) % 31 == 0;
        if (zlibform_ && (in_[1] & kpresetdictionary)) {
            log_("error: preset dictionary");
            return fail(zfailure::dictionary);
        }
        consume(16);
        bool ended = false;
        for (int block = 0; block < kmaxblocks && !ended; block++) {
            if (bitpos() >= std::uint64_t{n_} * 8) {
                if (zlibform_) break;  // the final block is missing
                ended = true;          // nothing left: reads as final fixed
                break;
            }
            refill();
            int final = static_cast<int>(take(1));
            int type = static_cast<int>(take(2));
            bool ok = true;
            if (type == 0 && !zlibform_) {
                type = 1;
                final = 1;
            }
            if (type == 0) {
                ok = stored();
            } else if (type == 1) {
                ok = codes(fixed().litlen, fixed().dist);
            } else if (type == 2) {
                ok = dynamic();
            } else {
                log_("error: wrong blockheader %x bitbuf=%x", type, static_cast<unsigned>(buf_));
                return fail(zfailure::blocktype);
            }
            if (!ok) return std::nullopt;
            if (final) ended = true;
        }
        if (zlibform_ && !(ended && checktrailer())) {
            if (failure_ == zfailure::none) {
                log_("error: stream ends before its final block (%zu bytes)", n_);
                failure_ = zfailure::truncated;
            }
            return std::nullopt;
        }
        out_.resize(len_);
        return std::move(out_);
    }

    zfailure failure() const { return failure_; }

private:
    std::uint64_t bitpos() const { return pos_ * 8 - cnt_; }

    std::nullopt_t fail(zfailure f) {
        failure_ = f;
        return std::nullopt;
    }
    bool failed(zfailure f) {
        failure_ = f;
        return false;
    }
    // Past the end of the input in the zlib form: the stream was cut.
    bool pastend() const { return zlibform_ && bitpos() > std::uint64_t{n_} * 8; }

    // The Adler-32 at the byte boundary after the final block, most significant byte first.
    bool checktrailer() {
        const std::uint64_t at = (bitpos() + 7) / 8;
        if (at + ktrailerbytes > n_) {
            log_("error: stream ends before its checksum (%zu bytes)", n_);
            return failed(zfailure::truncated);
        }
        const std::uint8_t* t = in_ + at;
        const std::uint32_t stored = std::uint32_t{t[0]} << 24 | std::uint32_t{t[1]} << 16 | std::uint32_t{t[2]} << 8 | t[3];
        const std::uint32_t actual = adler32(std::span<const std::uint8_t>(out_.data(), len_));
        if (stored == actual) return true;
        log_("error: checksum %08x, the data gives %08x", static_cast<unsigned>(stored), static_cast<unsigned>(actual));
        return failed(zfailure::checksum);
    }

    // Keeps at least 56 bits in the buffer; bytes past the input are zeros.
    void refill() {
        if (pos_ + 8 <= n_) {
            std::uint64_t word;
            std::memcpy(&word, in_ + pos_, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            buf_ |= word << cnt_;
            pos_ += (63 - cnt_) >> 3;
            cnt_ |= 56;
            return;
        }
        while (cnt_ <= 56) {
            std::uint64_t byte = pos_ < n_ ? in_[pos_] : 0;
            buf_ |= byte << cnt_;
            pos_++;
            cnt_ += 8;
        }
    }
    void consume(int n) {
        buf_ >>= n;
        cnt_ -= n;
    }
    std::uint32_t take(int n) {
        std::uint32_t v = static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
        consume(n);
        return v;
    }

    // Next symbol of the code, or -1 after knotfoundbits bits without a match. Needs at least
    // 16 bits in the buffer.
    int decodesym(const huffman& h) {
        std::uint16_t e = h.fast[buf_ & ((1u << kfastbits) - 1)];
        if (e) {
            consume(e >> 9);
            return e & 0x1FF;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kmaxbits; len++) {
            code |= static_cast<int>((buf_ >> (len - 1)) & 1);
            int count = h.count[len];
            if (code >= first && code < first + count) {
                consume(len);
                return h.symbol[index + (code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        consume(knotfoundbits);
        return -1;
    }

    void reserve(std::size_t need) {
        if (len_ + need + kcopyslack <= out_.size()) return;
        // A first guess from the input length saves most of the doublings (and their copies);
        // the caller's bound caps it, so an exact bound (a PNG's size) is allocated once.
        std::size_t guess = n_ * kfirstguessfactor > kfirstoutput ? n_ * kfirstguessfactor : kfirstoutput;
        if (guess > max_ + kcopyslack + 1) guess = max_ + kcopyslack + 1;
        std::size_t cap = out_.empty() ? guess : out_.size() * 2;
        if (cap < len_ + need + kcopyslack) cap = len_ + need + kcopyslack;
        out_.resize(cap);
    }
    bool overlimit(std::size_t add) {
        if (len_ + add <= max_) return false;
        log_("error: output beyond %zu bytes", max_);
        failure_ = zfailure::outputbound;
        return true;
    }

    bool stored() {
        consume(static_cast<int>((8 - bitpos() % 8) % 8));  // to the byte boundary
        std::uint64_t start = bitpos() / 8;
        if (start + 4 > n_) {  // truncated: end quietly in the own form
            if (zlibform_) return failed(zfailure::truncated);
            pos_ = n_;
            buf_ = 0;
            cnt_ = 0;
            return true;
        }
        std::uint32_t len = take(16);
        std::uint32_t nlen = take(16);
        if ((len ^ 0xFFFF) != nlen) {
            log_("error: stored block length %u/%u", len, nlen);
            return failed(zfailure::storedlength);
        }
        std::size_t from = static_cast<std::size_t>(start) + 4;
        std::size_t avail = from < n_ ? n_ - from : 0;
        std::size_t copy = len < avail ? len : avail;
        if (copy < len && zlibform_) return failed(zfailure::truncated);
        if (overlimit(copy)) return false;
        reserve(copy);
        std::memcpy(out_.data() + len_, in_ + from, copy);
        len_ += copy;
        pos_ = from + len;
        buf_ = 0;
        cnt_ = 0;
        refill();
        return true;
    }

    bool dynamic() {
        refill();
        int hlit = static_cast<int>(take(5)) + 257;
        int hdist = static_cast<int>(take(5)) + 1;
        int hclen = static_cast<int>(take(4)) + 4;
        std::uint8_t cl[kcodelencodes] = {};
        for (int i = 0; i < hclen; i++) {
            refill();
            cl[kcodelenorder[i]] = static_cast<std::uint8_t>(take(3));
        }
        huffman clcode;
        clcode.build(cl, kcodelencodes);

        std::uint8_t lengths[kmaxlitlen + kmaxdist] = {};
        int total = hlit + hdist;
        int i = 0;
        while (i < total) {
            refill();
            int sym = decodesym(clcode);
            if (sym < 0) {
                log_("error: symbol not found");
                if (zlibform_) return failed(pastend() ? zfailure::truncated : zfailure::missingcode);
                break;
            }
            if (sym < 16) {
                lengths[i++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (sym == 16) {
                value = i > 0 ? lengths[i - 1] : 0;
                repeat = 3 + static_cast<int>(take(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(take(3));
            } else {
                repeat = 11 + static_cast<int>(take(7));
            }
            // A repeat may cross into the distance lengths but never past them.
            while (repeat-- > 0 && i < total) lengths[i++] = value;
        }
        huffman litlen, dist;
        litlen.build(lengths, hlit);
        dist.build(lengths + hlit, hdist);
        return codes(litlen, dist);
    }

    bool putliteral(int sym) {
        if (len_ >= max_) return !overlimit(1);
        if (len_ + 1 + kcopyslack > out_.size()) reserve(1);
        out_[len_++] = static_cast<std::uint8_t>(sym);
        return true;
    }

    bool codes(const huffman& litlen, const huffman& dist) {
        constexpr std::uint32_t kfastmask = (1u << kfastbits) - 1;
        std::uint32_t symbols = 0;
        while (symbols < symbollimit_) {
            refill();
            // Runs of short literal codes straight from one refill (56 bits hold 5 of them),
            // when the output has room and the limits are not near.
            if (len_ + kliteralrun + kcopyslack <= out_.size() && len_ + kliteralrun <= max_ &&
                symbollimit_ - symbols >= kliteralrun) {
                std::uint8_t* o = out_.data() + len_;
                std::size_t k = 0;
                while (k < kliteralrun) {
                    std::uint16_t e = litlen.fast[buf_ & kfastmask];
                    if (e == 0 || (e & 0x1FF) >= 256) break;
                    consume(e >> 9);
                    o[k++] = static_cast<std::uint8_t>(e);
                }
                len_ += k;
                symbols += static_cast<std::uint32_t>(k);
                if (k > 0) continue;
            }
            int sym = decodesym(litlen);
            symbols++;
            if (sym >= 0 && sym < 256) {
                if (!putliteral(sym)) return false;
                continue;
            }
            if (sym < 0) {
                log_("error: code not found");
                if (zlibform_) return failed(pastend() ? zfailure::truncated : zfailure::missingcode);
                return true;
            }
            if (sym == kendofblock) return true;
            if (sym > klastlength) {
                log_("error: invalid length code %d", sym);
                return failed(zfailure::lengthcode);
            }
            // Length, distance and their extra bits take at most 48 bits.
            if (cnt_ < 48) refill();
            int li = sym - kfirstlength;
            std::size_t length = klengthbase[li] + take(klengthextra[li]);
            int dsym = decodesym(dist);
            if (dsym < 0) {
                log_("error: could not find distcode bitptr=%d len=%d", static_cast<int>(bitpos()),
                     static_cast<int>(n_));
                if (zlibform_) return failed(pastend() ? zfailure::truncated : zfailure::missingcode);
                dsym = 0;
            }
            if (dsym >= kdistcodes) {
                log_("error: invalid distance code %d", dsym);
                return failed(zfailure::distancecode);
            }
            std::size_t distance = kdistbase[dsym] + take(kdistextra[dsym]);
            if (distance > len_) {
                log_("error: distance %zu before the start (%zu bytes out)", distance, len_);
                return failed(pastend() ? zfailure::truncated : zfailure::distancetoofar);
            }
            if (overlimit(length)) return false;
            reserve(length);
            std::uint8_t* dst = out_.data() + len_;
            const std::uint8_t* src = dst - distance;
            if (distance >= 8) {
                // Chunks of 8 never overlap their own source; the tail may run into the slack.
                for (std::size_t k = 0; k < length; k += 8) std::memcpy(dst + k, src + k, 8);
            } else {
                for (std::size_t k = 0; k < length; k++) dst[k] = src[k];
            }
            len_ += length;
        }
        return true;
    }

    const std::uint8_t* in_;
    std::size_t n_;
    std::size_t max_;
    std::uint32_t symbollimit_;
    std::size_t pos_ = 0;  // next input byte to load
    std::uint64_t buf_ = 0;
    int cnt_ = 0;
    bytes out_;
    std::size_t len_ = 0;
    bool zlibform_ = false;
    zfailure failure_ = zfailure::none;
};

}  // namespace

std::string_view zfailuretext(zfailure f) {
    switch (f) {
        case zfailure::none: return "no failure";
        case zfailure::blocktype: return "wrong block type";
        case zfailure::storedlength: return "stored block length does not match its complement";
        case zfailure::lengthcode: return "invalid length code";
        case zfailure::distancecode: return "invalid distance code";
        case zfailure::distancetoofar: return "distance before the start of the data";
        case zfailure::outputbound: return "data larger than allowed";
        case zfailure::outofmemory: return "out of memory";
        case zfailure::truncated: return "stream ends too early";
        case zfailure::missingcode: return "code not in its table";
        case zfailure::checksum: return "checksum does not match";
        case zfailure::dictionary: return "preset dictionary not supported";
    }
    return "unknown failure";
}

zdecoded zcodec::inflate(std::span<const std::uint8_t> in, std::size_t maxoutput) const {
    auto start = std::chrono::steady_clock::now();
    zdecoded result;
    try {
        inflater inf(in, maxoutput);
        result.data = inf.run();
        result.failure = result.data ? zfailure::none : inf.failure();
    } catch (const std::bad_alloc&) {
        log_("error: out of memory decoding %zu bytes", in.size());
        return {std::nullopt, zfailure::outofmemory};
    }
    auto ms = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    if (result.data && ms > kslowlogms)
        log_("decompressed %u=>%u bytes %ums", static_cast<unsigned>(in.size()),
             static_cast<unsigned>(result.data->size()), ms);
    return result;
}

bool ispacked(std::span<const std::uint8_t> data) {
    return data.size() >= 2 &&
           ((data[0] == 0x78 && data[1] == 0x9C) || (data[0] == 0x00 && data[1] == 0x04));
}

}  // namespace velt
