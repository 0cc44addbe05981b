// linebuffer: a thread-safe first-in first-out queue of text lines. A line is cut at its
// first CR or LF. Starts with 1000 slots and grows by 1000 when only one is left free
// (logging "increase lnbuf=>%d"); the order of waiting lines is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class linebuffer {
public:
    static constexpr size_t growstep = 1000;

    void puts(std::string_view line);
    // Puts the line at the head so it is taken next. Takes no lock: only for a buffer that
    // no other thread uses meanwhile (callers that share the buffer use putfirst).
    void putsfirst_nomutex(std::string_view line);
    void putfirst(std::string_view line);  // the same under the lock
    std::optional<std::string> gets();

    size_t count() const;
    size_t capacity() const;
    size_t highwater() const;

private:
    void growifneeded();
    mutable std::mutex lock_;  // guards everything below
    std::vector<std::string> slots_;
    size_t read_ = 0, write_ = 0, count_ = 0, highwater_ = 0;
};

}  // namespace velt
