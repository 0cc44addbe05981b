#include "foundation/stringline.h"

#include <algorithm>

#include "foundation/text.h"

namespace velt {

void stringline::addline(std::string_view text, uint32_t value) {
    entries_.push_back(entry {std::string(text), lowercopy(text), value});
}

void stringline::sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const entry& a, const entry& b) { return a.lower < b.lower; });
}

std::string stringline::join() const {
    std::string out;
    for (const entry& e : entries_) {
        if (e.text.empty()) continue;
        out += e.text;
        out += '\n';
    }
    return out;
}

void stringline::sorttext(std::string& text) {
    constexpr size_t maxline = 999;
    stringline list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (line.size() > maxline) {
            list.addline(line.substr(0, maxline));
            line.remove_prefix(maxline);
        }
        list.addline(line);
        start = end + 1;
    }
    list.sort();
    text = list.join();
}

}  // namespace velt
