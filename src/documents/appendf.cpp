/*
 * Formats into a small stack buffer and, when the text does not fit, formats once more directly
 * into the string, grown to the measured length.
 */
#include "documents/appendf.h"

#include <cstdarg>
#include <cstdio>

namespace velt {

void appendf(std::string& out, const char* fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    // The first pass uses up ap, so a second one needs its own copy.
    va_copy(again, ap);
    char buf[256];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
    } else {
        const size_t at = out.size();
        // The extra byte takes the terminating zero and is cut off again below.
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

}  // namespace velt
