// Language file fuzzing: any language file loads without harm, translating lines with it stays
// bounded, and the file the store saves loads back to the same translations.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/globals.h"
#include "webui/webresources.h"
#include "webui/webtranslate.h"
#include "../fuzzcheck.h"

using namespace velt;

namespace {

constexpr const char* samples[] = {"|Start|", "|Speicher| |Log| x", "a || b |unknown text|", "|", "|Gerät| SK4 |geöffnet|"};

std::string translatedsamples(int language) {
    std::string all;
    for (const char* s : samples) {
        std::string line = s;
        translations().translateline(line, language);
        all += line + "\n";
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto dir = std::filesystem::temp_directory_path() / ("velt_fuzz_language_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    process().appdatadir = dir.string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The embedded file is copied to the data folder and read from there, as at start-up.
    std::filesystem::remove(webtranslate::languagefilename("fz"));
    clearwebresources();
    addwebresource("lang_fz.txt", std::string(reinterpret_cast<const char*>(data), size));
    translations().reset();
    translations().loadall();
    const int language = translations().languageindex("fz");
    check(language > 0);
    const std::string first = translatedsamples(language);
    check(first.size() < 100 * (size + 64));

    // Saved and loaded again: the same translations.
    translations().savelanguage(language);
    translations().reset();
    translations().loadall();
    check(translatedsamples(translations().languageindex("fz")) == first);
    return 0;
}
