// Least-significant-bit-first output for the deflate encoders, 32 bits at a time. The caller
// keeps the buffer large enough: each put may store four bytes at the current position.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace velt::deflateformat {

class bitwriter {
public:
    explicit bitwriter(std::uint8_t* out) : out_(out) {}
    // value must have no bits at or above n; n <= 32.
    void put(std::uint32_t value, int n) {
        acc_ |= std::uint64_t{value} << cnt_;
        cnt_ += n;
        if (cnt_ >= 32) {
            std::uint32_t word = static_cast<std::uint32_t>(acc_);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
            std::memcpy(out_, &word, 4);
            out_ += 4;
            acc_ >>= 32;
            cnt_ -= 32;
        }
    }
    // Pads to a byte boundary with 0 bits; returns the end of the output.
    std::uint8_t* flush() {
        while (cnt_ > 0) {
            *out_++ = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            cnt_ -= 8;
        }
        cnt_ = 0;
        acc_ = 0;
        return out_;
    }
    // Where the next whole word goes; after flush(), where bytes may be copied in directly.
    std::uint8_t* at() const { return out_; }
    // Continues at another place (the buffer moved, or bytes were copied in after a flush).
    void moveto(std::uint8_t* out) { out_ = out; }

private:
    std::uint8_t* out_;
    std::uint64_t acc_ = 0;
    int cnt_ = 0;
};

}  // namespace velt::deflateformat
