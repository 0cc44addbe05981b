/*
 * Shortens a view from the front, line by line, without copying.
 */
#include "foundation/textlines.h"

namespace velt {

bool textlines::next(std::string_view& line) {
    if (rest_.empty()) return false;
    const size_t lf = rest_.find('\n');
    line = rest_.substr(0, lf);
    // Without an LF the whole rest is taken, so the next call returns false.
    rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

}  // namespace velt
