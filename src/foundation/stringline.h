// stringline: a list of strings, each with a 32-bit value, sortable case-insensitively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class stringline {
public:
    struct entry {
        std::string text;
        std::string lower;  // ASCII lower-case copy used for sorting
        uint32_t value = 0;
    };

    void addline(std::string_view text, uint32_t value = 0);
    void sort();             // ascending by the lower-case copies
    std::string join() const;  // every string followed by LF
    size_t size() const { return entries_.size(); }
    const entry& operator[](size_t i) const { return entries_[i]; }
    void clear() { entries_.clear(); }

    // Splits a text into lines (longer than 999 characters are split), sorts and joins them.
    static void sorttext(std::string& text);

private:
    std::vector<entry> entries_;
};

}  // namespace velt
