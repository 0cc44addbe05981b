// Settings file fuzzing: any text is read without harm, and a file the program wrote reads back
// to the same file (after one round, which settles what the reader made of odd input such as
// element names holding "<").
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/xml.h"
#include "../fuzzcheck.h"

using namespace velt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    xmlnode root;
    xmlparse(root, in);
    xmlnode settled;
    xmlparse(settled, xmlwrite(root, "config"));
    const std::string written = xmlwrite(settled, "config");
    xmlnode again;
    xmlparse(again, written);
    check(xmlwrite(again, "config") == written);

    // A text value of the input's bytes reads back as it was set. Control characters are left
    // out (the file keeps them raw, and line ends around a value are layout, not text), and so
    // are digit strings, which the format reads as numbers.
    std::string value(in.substr(0, 200));
    const bool plain = std::none_of(value.begin(), value.end(), [](char c) { return uint8_t(c) < 0x20; }) &&
                       value.find_first_not_of("0123456789") != std::string::npos;
    if (plain) {
        xmlnode node;
        xmlsettext(node, "a.b", value);
        xmlnode back;
        xmlparse(back, xmlwrite(node, "config"));
        std::string out;
        check(xmlgettext(back, "a.b", out));
        if (!value.empty()) check(out == value);
    }
    return 0;
}
