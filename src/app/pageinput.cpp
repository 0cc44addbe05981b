/*
 * Reads typed text from a page and prepares text for display in one.
 */
#include "app/pageinput.h"

#include "webui/webescape.h"
#include "webui/webpage.h"

namespace velt {

std::string pageinput(webpage& page, std::string_view name) {
    std::string v;
    page.gettext(name, v, pageinputlimit);
    return inputtext(v);
}

std::string trimmed(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    // Both positions are inclusive, hence the + 1 in the length; text of blanks alone has already
    // returned empty.
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string shown(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return htmlescape(s);
}

}  // namespace velt
