// The one line splitter: LF ends a line and a CR right before it is dropped. A last line without
// LF counts, so "a\nb" and "a\nb\r\n" both hold the lines "a" and "b", and "" holds none. Lines
// are views into the text, which must outlive the splitter.
//
//   for (std::string_view line : textlines(text)) ...
//   textlines lines(text); std::string_view line; while (lines.next(line)) ...
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class textlines {
public:
    textlines() = default;
    explicit textlines(std::string_view text) : rest_(text) {}

    // Takes the next line off the front; false when none is left.
    bool next(std::string_view& line);
    // The part of the text whose lines were not taken yet.
    std::string_view rest() const { return rest_; }
    bool done() const { return rest_.empty(); }

    class iterator;
    iterator begin() const;
    iterator end() const;

private:
    std::string_view rest_;
};

class textlines::iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = const std::string_view&;

    iterator() = default;  // the end
    explicit iterator(textlines lines) : lines_(lines), end_(false) { ++*this; }
    reference operator*() const { return line_; }
    pointer operator->() const { return &line_; }
    iterator& operator++() {
        end_ = !lines_.next(line_);
        return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& o) const {
        return end_ == o.end_ && (end_ || lines_.rest().data() == o.lines_.rest().data());
    }

private:
    textlines lines_;
    std::string_view line_;
    bool end_ = true;
};

inline textlines::iterator textlines::begin() const { return iterator(*this); }
inline textlines::iterator textlines::end() const { return {}; }

// The lines as copies, for texts read by line number.
inline std::vector<std::string> linelist(std::string_view text) {
    const textlines lines(text);
    return {lines.begin(), lines.end()};
}

}  // namespace velt
