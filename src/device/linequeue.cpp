/*
 * Gathers bytes in pending_ until a line end or a full fixed ring, then hands the line to the
 * caller of feed and also queues a copy for getline. ringsize_ is a computed size for the growth
 * and cutting rules; the bytes themselves live in pending_.
 */
#include "device/linequeue.h"

namespace velt {

namespace {
// The TCP ring grows before it is completely full.
constexpr std::size_t kgrowmargin = 10;
}  // namespace

bool linequeue::feed(char byte, std::string& line) {
    if (overflowed_) return false;
    if (ringsize_ == 0) ringsize_ = lim_.ringsize;
    // Line ends are exempt, so a line of exactly linelimit bytes still completes.
    if (lim_.linelimit != 0 && pending_.size() >= lim_.linelimit && byte != '\n' && byte != '\r') {
        overflowed_ = true;
        pending_.clear();
        pending_.shrink_to_fit();
        (*log_)("line longer than %zu bytes", lim_.linelimit);
        return false;
    }
    // The subtraction is unsigned, so a growing ring must start with at least 10 bytes. A ring of
    // 100 grows when the 91st byte arrives.
    if (lim_.ringgrowth != 0 && pending_.size() + 1 > ringsize_ - kgrowmargin) {
        std::size_t old = ringsize_;
        ringsize_ += lim_.ringgrowth;
        (*log_)("increase recbuf %zu=>%zu", old, ringsize_);
    }
    if (byte == '\n' || byte == '\r') return cut(line);
    pending_.push_back(byte);
    // A fixed ring that fills without a line end: hand its bytes out as a line rather than
    // overwrite them.
    if (lim_.ringgrowth == 0 && pending_.size() >= ringsize_) return cut(line);
    return false;
}

bool linequeue::cut(std::string& line) {
    // The LF of a CRLF pair ends up here with nothing pending.
    if (pending_.empty()) return false;
    line.swap(pending_);
    pending_.clear();
    if (lim_.linecut != 0 && line.size() > lim_.linecut) line.resize(lim_.linecut);
    // Needs slots to be at least 1, since pop_front requires a non-empty queue.
    if (lines_.size() >= lim_.slots) lines_.pop_front();
    lines_.push_back(line);
    return true;
}

bool linequeue::getline(std::string& out, std::size_t cut) {
    out.clear();
    if (lines_.empty()) return false;
    out.swap(lines_.front());
    lines_.pop_front();
    if (out.size() > cut) out.resize(cut);
    return true;
}

void linequeue::reset() {
    overflowed_ = false;
    ringsize_ = 0;
    pending_.clear();
    pending_.shrink_to_fit();
    lines_.clear();
}

}  // namespace velt
