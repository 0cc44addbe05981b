// Template fuzzing: any template text, with its "#" tokens and options, renders without harm,
// also a second time into the same page (objects declared again).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/globals.h"
#include "webui/webobject.h"
#include "webui/webpage.h"
#include "webui/webrender.h"
#include "../fuzzcheck.h"

using namespace velt;

namespace {

std::string render(webpage& page, std::string_view text) {
    page.body->settext("html", text);
    std::string out;
    rendercontent(page, *page.body, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Pictures a template names are looked up in the data folder: a private, empty one.
    process().appdatadir = fuzzdatafolder("template").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    webpage page;
    const std::string first = render(page, text);
    check(first.size() <= 1000 * (size + 100));
    render(page, text);
    return 0;
}
