/*
 * Collects text in one growing string: the append variants get room from makeroom before they
 * write, and take hands the result over. The line end outlasts take and clear, while reset returns
 * it to LF.
 */
#include "foundation/textgenerator.h"

#include <cstdarg>

#include "foundation/text.h"

namespace velt {

void textgenerator::makeroom(size_t n) {
    // Grow in steps (plus a large step for big texts) so that appending stays linear.
    constexpr size_t slack = 100, bigtext = 8192, bigstep = 16384;
    if (text_.capacity() == 0) {
        text_.reserve(n + growthstep);
    } else if (text_.size() + n + slack > text_.capacity()) {
        size_t cap = text_.capacity() + n + growthstep;
        if (cap > bigtext) cap += bigstep;
        // Doubling wins once the capacity is large: at 20000 with n = 100, the 37484 computed so
        // far rises to 40000.
        if (cap < text_.capacity() * 2) cap = text_.capacity() * 2;
        text_.reserve(cap);
    }
}

void textgenerator::append(std::string_view text) {
    makeroom(text.size());
    text_.append(text);
}

void textgenerator::append(const char* text) {
    if (text) append(std::string_view(text));
}

void textgenerator::appendf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string piece = vstrprintf(formatbuffer - 1, fmt, ap);
    va_end(ap);
    append(piece);
}

void textgenerator::appendline(std::string_view text) {
    append(text);
    append(lineend_);
}

void textgenerator::appendchar(char c) {
    makeroom(10);
    text_ += c;
}

void textgenerator::reverselines() { reversetextlines(text_); }

std::string textgenerator::take() {
    std::string out;
    // The swap leaves text_ as a fresh empty string, so the old buffer goes to the caller.
    out.swap(text_);
    return out;
}

void textgenerator::reset() {
    text_.clear();
    text_.shrink_to_fit();
    lineend_.assign(1, '\n');
}

}  // namespace velt
