// Language file fuzzing: any language file loads without harm, translating lines with it stays
// bounded, and a file the store saved loads back to the same translations (after one round,
// which settles what the reader made of odd input such as a CR before the CR LF).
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

    auto saveandload = [] {
        translations().savelanguage(translations().languageindex("fz"));
        translations().reset();
        translations().loadall();
        return translatedsamples(translations().languageindex("fz"));
    };
    const std::string settled = saveandload();
    check(saveandload() == settled);
    return 0;
}
