// The raw collection of everything a transport receives (binary answers, FTP data).
//
// Starts at 1024 bytes and doubles whenever fewer than 100 bytes are left, so long transfers never
// stall on a full buffer. Always zero-terminated after the last byte, so it can be searched as
// text up to the first zero byte of the payload. A limit bounds what it takes: bytes past it are
// refused (full() tells), and the buffer never grows beyond what the limit needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log.h"

namespace velt {

class collectbuf {
public:
    // Drops the old contents and starts collecting into a fresh 1024-byte buffer.
    void start();
    void stop();
    bool collecting() const { return on_; }

    void append(std::uint8_t byte, const logmodule& log);

    // At most `bytes` are collected from now on (0: no limit); kept until start() or reset().
    void setlimit(std::size_t bytes) { limit_ = bytes; }
    std::size_t limit() const { return limit_; }
    // The limit is reached: the next byte would be refused.
    bool full() const { return limit_ != 0 && len_ >= limit_; }

    // Forgets the collected bytes but keeps collecting (and the capacity).
    void clear();
    // Drops the first `n` collected bytes, keeping what follows them.
    void consume(std::size_t n);

    std::size_t size() const { return len_; }
    std::size_t capacity() const { return buf_.size(); }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(buf_.data()); }
    std::string_view view() const { return {buf_.data(), len_}; }
    // Hands the collected bytes over without a copy; the collection goes on empty.
    std::string take();
    void reset();

private:
    std::string buf_;
    std::size_t len_ = 0;
    std::size_t limit_ = 0;
    bool on_ = false;
};

}  // namespace velt
