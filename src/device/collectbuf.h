// The raw collection of everything a transport receives (binary answers, FTP data).
//
// Starts at 1024 bytes and doubles whenever fewer than 100 bytes are left, so long transfers never
// stall on a full buffer. Always zero-terminated after the last byte, so it can be searched as
// text up to the first zero byte of the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/log.h"

namespace velt {

class collectbuf {
public:
    // Drops the old contents and starts collecting into a fresh 1024-byte buffer.
    void start();
    void stop();
    bool collecting() const { return on_; }

    void append(std::uint8_t byte, const logmodule& log);

    // Forgets the collected bytes but keeps collecting (and the capacity).
    void clear();
    // Drops the first `n` collected bytes, keeping what follows them.
    void consume(std::size_t n);

    std::size_t size() const { return len_; }
    std::size_t capacity() const { return buf_.size(); }
    const std::uint8_t* data() const { return buf_.data(); }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(buf_.data()), len_};
    }
    void reset();

private:
    std::vector<std::uint8_t> buf_;
    std::size_t len_ = 0;
    bool on_ = false;
};

}  // namespace velt
