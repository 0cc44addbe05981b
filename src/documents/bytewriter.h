// Little-endian byte buffer for the binary writers (BIFF records, compound file, property sets).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velt {

// Appends values low byte first by shifting, so the output does not depend on the machine's byte
// order. Nothing is aligned or padded: the order of the calls is the layout of the record.
class bytewriter {
public:
    std::vector<uint8_t>& bytes() { return b_; }
    const std::vector<uint8_t>& bytes() const { return b_; }
    size_t size() const { return b_.size(); }

    void u8(unsigned v) { b_.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Goes through an integer of the same bits, so the bytes come out low first like the rest: 1.0
    // ends in F0 3F.
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        u64(v);
    }
    void u16list(std::initializer_list<unsigned> vs) {
        for (unsigned v : vs) u16(v);
    }
    void raw(const void* p, size_t n) {
        auto* c = static_cast<const uint8_t*>(p);
        b_.insert(b_.end(), c, c + n);
    }
    void text(std::string_view s) { raw(s.data(), s.size()); }
    void zeros(size_t n) { b_.resize(b_.size() + n, 0); }
    void fill(size_t n, uint8_t v) { b_.resize(b_.size() + n, v); }
    // Hex digits as written in format tables ("0f00...").
    void hex(std::string_view h);

    // Overwrites bytes already written. There is no bounds check: pos + 2 must not exceed size().
    void put_u16_at(size_t pos, unsigned v) {
        b_[pos] = v & 0xff;
        b_[pos + 1] = (v >> 8) & 0xff;
    }
    void put_u32_at(size_t pos, uint32_t v) {
        put_u16_at(pos, v & 0xffff);
        put_u16_at(pos + 2, v >> 16);
    }

private:
    std::vector<uint8_t> b_;
};

// Each pair of digits makes one byte, high nibble first: "0f00" gives 0F 00. An odd last digit is
// dropped, and digits are not validated.
inline void bytewriter::hex(std::string_view h) {
    auto nib = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c - 'A' + 10;
    };
    for (size_t i = 0; i + 1 < h.size(); i += 2) u8(nib(h[i]) << 4 | nib(h[i + 1]));
}

}  // namespace velt
