// Small text helpers shared by the web UI's files.
#pragma once

#include <string>
#include <string_view>

#include "foundation/text.h"

namespace velt::webtext {

// substr cuts at the end of s, so a text shorter than the prefix compares unequal.
inline bool startswith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

inline void replaceall(std::string& s, std::string_view from, std::string_view to) {
    // An empty search text matches everywhere and would loop forever.
    if (from.empty()) return;
    size_t p = 0;
    while ((p = s.find(from, p)) != std::string::npos) {
        s.replace(p, from.size(), to);
        // Steps over the inserted text, so replacing "a" by "aa" ends.
        p += to.size();
    }
}

inline std::string lowered(std::string_view s) {
    std::string o(s);
    asciilower(o);
    return o;
}

}  // namespace velt::webtext
