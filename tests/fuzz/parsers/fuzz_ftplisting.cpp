// FTP listing fuzzing: every line of any listing either gives an entry whose parts come from the
// line, or none; padding the line with spaces between fields changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/textlines.h"
#include "ftp/ftplisting.h"
#include "../fuzzcheck.h"

using namespace velt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    for (std::string_view line : textlines(in)) {
        std::optional<listingentry> e = parselistingline(line);
        if (!e) continue;
        check(!e->name.empty() && e->name.find(' ') == std::string::npos);
        check(line.find(e->name) != std::string_view::npos);
        check(e->datetext.find("  ") == std::string::npos);
        if (islogfilename(e->name)) check(e->name.starts_with("log_") && e->name.ends_with(".csv"));
        // Doubling every space before the name reads the same entry.
        std::string padded;
        std::string_view head = line.substr(0, line.rfind(' '));
        for (char c : head) {
            padded += c;
            if (c == ' ') padded += ' ';
        }
        padded += line.substr(head.size());
        std::optional<listingentry> again = parselistingline(padded);
        check(again && again->name == e->name && again->size == e->size && again->datetext == e->datetext);
    }
    return 0;
}
