// gettextline: reads a text line by line with a maximum line length.
//
//   velt::linereader r;
//   std::string line;
//   while (velt::gettextline(r, text, line, 999)) ...
//
// A line ends at LF (consumed) or after `maxchars` characters (the rest comes next time);
// CR is skipped but counts toward the maximum. With a separator, a single (not doubled)
// separator after the first character also ends the line and starts the next one.
// The reader keeps a view of the text: the text must outlive the reading; passing another
// text starts over at its beginning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velt {

struct linereader {
    const char* text = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

bool gettextline(linereader& r, std::string_view text, std::string& out, size_t maxchars, char separator = 0);

}  // namespace velt
