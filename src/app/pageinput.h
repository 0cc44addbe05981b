// What every page does with typed texts and with texts that go into a page.
#pragma once

#include <string>
#include <string_view>

namespace velt {

class webpage;

constexpr size_t pageinputlimit = 999;

// A typed text (up to 999 characters) with the page script's escapes turned back.
std::string pageinput(webpage& page, std::string_view name);
std::string trimmed(std::string s);
// A text from a device or a file for HTML: escaped, and on one line.
std::string shown(std::string_view text);

}  // namespace velt
