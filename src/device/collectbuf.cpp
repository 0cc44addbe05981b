#include "device/collectbuf.h"

#include <algorithm>
#include <cstring>

namespace velt {

namespace {
constexpr std::size_t kstartsize = 1024;
constexpr std::size_t kheadroom = 100;
}  // namespace

void collectbuf::start() {
    buf_.assign(kstartsize, '\0');
    len_ = 0;
    limit_ = 0;
    on_ = true;
}

void collectbuf::stop() { on_ = false; }

void collectbuf::append(std::uint8_t byte, const logmodule& log) {
    if (!on_ || full()) return;
    if (buf_.empty()) buf_.assign(kstartsize, '\0');
    buf_[len_++] = static_cast<char>(byte);
    buf_[len_] = '\0';
    if (len_ + kheadroom > buf_.size()) {
        std::size_t grown = buf_.size() * 2;
        if (limit_ != 0) {
            // All the limit needs (the zero after the last byte takes one more). Taken in one step
            // once a doubling would come close: a small last step would make the string double its
            // storage (and hold the old copy meanwhile), twice what the limit needs.
            const std::size_t most = limit_ + kheadroom + 1;
            if (grown + grown / 2 >= most) grown = most;
            grown = std::max(buf_.size(), grown);
        }
        if (grown == buf_.size()) return;
        buf_.resize(grown, '\0');
        log("increase recbufsize: %zu", buf_.size());
    }
}

void collectbuf::clear() {
    len_ = 0;
    if (!buf_.empty()) buf_[0] = '\0';
}

std::string collectbuf::take() {
    std::string out;
    out.swap(buf_);
    out.resize(len_);
    len_ = 0;
    return out;
}

void collectbuf::consume(std::size_t n) {
    if (n >= len_) {
        clear();
        return;
    }
    std::memmove(buf_.data(), buf_.data() + n, len_ - n);
    len_ -= n;
    buf_[len_] = '\0';
}

void collectbuf::reset() {
    buf_.clear();
    buf_.shrink_to_fit();
    len_ = 0;
    limit_ = 0;
    on_ = false;
}

}  // namespace velt
