/*
 * Keeps the lines in a ring of slots: puts writes at write_, gets takes at read_, and a line put
 * first steps read_ back by one. Both kinds of put call growifneeded before they touch an index,
 * since the ring starts without slots.
 */
#include "foundation/linebuffer.h"

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"lbuf"};

std::string_view firstline(std::string_view s) {
    size_t p = s.find_first_of("\r\n");
    return p == std::string_view::npos ? s : s.substr(0, p);
}
}  // namespace

void linebuffer::growifneeded() {
    if (slots_.empty()) {
        slots_.resize(growstep);
        return;
    }
    // Growing at 999 lines in 1000 slots keeps write_ from catching up with read_.
    if (count_ + 1 < slots_.size()) return;
    std::vector<std::string> grown(slots_.size() + growstep);
    // Unrolls the ring so that the oldest line lands in slot 0.
    for (size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(read_ + i) % slots_.size()]);
    slots_.swap(grown);
    read_ = 0;
    write_ = count_;
    log_("increase lnbuf=>%d", static_cast<int>(slots_.size()));
}

void linebuffer::puts(std::string_view line) {
    std::lock_guard g(lock_);
    growifneeded();
    slots_[write_].assign(firstline(line));
    write_ = (write_ + 1) % slots_.size();
    ++count_;
}

void linebuffer::putsfirst_nomutex(std::string_view line) {
    growifneeded();
    // Adding the size first avoids wrapping below zero: 0 becomes 999 of 1000.
    read_ = (read_ + slots_.size() - 1) % slots_.size();
    slots_[read_].assign(firstline(line));
    ++count_;
}

void linebuffer::putfirst(std::string_view line) {
    std::lock_guard g(lock_);
    putsfirst_nomutex(line);
}

std::optional<std::string> linebuffer::gets() {
    std::lock_guard g(lock_);
    if (count_ == 0) return std::nullopt;
    std::string out = std::move(slots_[read_]);
    slots_[read_].clear();
    read_ = (read_ + 1) % slots_.size();
    // Measured before the count drops; lines put since the last gets are not in it yet.
    if (count_ > highwater_) highwater_ = count_;
    --count_;
    return out;
}

size_t linebuffer::count() const {
    std::lock_guard g(lock_);
    return count_;
}
size_t linebuffer::capacity() const {
    std::lock_guard g(lock_);
    return slots_.size();
}
size_t linebuffer::highwater() const {
    std::lock_guard g(lock_);
    return highwater_;
}

}  // namespace velt
