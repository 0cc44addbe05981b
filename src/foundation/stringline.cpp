/*
 * Sorts lines without regard to ASCII case by keeping a lower-case copy beside each text. sorttext
 * takes a whole text through split, addline, sort and join.
 */
#include "foundation/stringline.h"

#include <algorithm>

#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

void stringline::addline(std::string_view text, uint32_t value) {
    entries_.push_back(entry {std::string(text), lowercopy(text), value});
}

void stringline::sort() {
    // Stable, so lines that differ only in case keep the order in which they were added.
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
    for (std::string_view line : textlines(text)) {
        // 2500 characters become pieces of 999, 999 and 502, each sorted on its own.
        while (line.size() > maxline) {
            list.addline(line.substr(0, maxline));
            line.remove_prefix(maxline);
        }
        list.addline(line);
    }
    list.sort();
    text = list.join();
}

}  // namespace velt
