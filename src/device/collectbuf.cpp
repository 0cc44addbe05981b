#include "device/collectbuf.h"

#include <cstring>

namespace velt {

namespace {
constexpr std::size_t kstartsize = 1024;
constexpr std::size_t kheadroom = 100;
}  // namespace

void collectbuf::start() {
    buf_.assign(kstartsize, 0);
    len_ = 0;
    on_ = true;
}

void collectbuf::stop() { on_ = false; }

void collectbuf::append(std::uint8_t byte, const logmodule& log) {
    if (!on_) return;
    if (buf_.empty()) buf_.assign(kstartsize, 0);
    buf_[len_++] = byte;
    buf_[len_] = 0;
    if (len_ + kheadroom > buf_.size()) {
        buf_.resize(buf_.size() * 2, 0);
        log("increase recbufsize: %zu", buf_.size());
    }
}

void collectbuf::clear() {
    len_ = 0;
    if (!buf_.empty()) buf_[0] = 0;
}

void collectbuf::consume(std::size_t n) {
    if (n >= len_) {
        clear();
        return;
    }
    std::memmove(buf_.data(), buf_.data() + n, len_ - n);
    len_ -= n;
    buf_[len_] = 0;
}

void collectbuf::reset() {
    buf_.clear();
    buf_.shrink_to_fit();
    len_ = 0;
    on_ = false;
}

}  // namespace velt
