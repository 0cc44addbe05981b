/*
 * Cuts lines out of a text from a position kept in the reader, which starts over when the address
 * or size of the text changes.
 */
#include "foundation/linereader.h"

namespace velt {

bool gettextline(linereader& r, std::string_view text, std::string& out, size_t maxchars, char sep) {
    out.clear();
    if (text.data() == nullptr) return false;
    if (text.data() != r.text || text.size() != r.size) {
        r.text = text.data();
        r.size = text.size();
        r.pos = 0;
    }
    if (r.pos >= text.size()) return false;
    size_t read = 0;
    while (r.pos < text.size() && read < maxchars) {
        char c = text[r.pos];
        if (c == '\n') {
            ++r.pos;
            break;
        }
        if (sep && c == sep && read > 0) {
            // In "a;;b" each ';' sees the other and both stay. read > 0 makes pos - 1 valid.
            bool doubled = (r.pos + 1 < text.size() && text[r.pos + 1] == sep) || text[r.pos - 1] == sep;
            if (!doubled) break;
        }
        ++r.pos;
        ++read;
        if (c != '\r') out += c;
    }
    return true;
}

}  // namespace velt
