// Language file fuzzing: any language file loads without harm, translating lines with it stays
// bounded, and a file the store saved loads back to the same translations (after one round,
// which settles what the reader made of odd input such as a CR before the CR LF).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/files.h"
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
    // Every run writes and syncs language files: a folder in memory where there is one.
    process().appdatadir = fuzzdatafolder("language").string();
    // The store loads the embedded languages from their copies in the data folder. The input is
    // written as the copy of an embedded "fz", so that replacing a resource per run retains
    // nothing. The large English file is replaced by one that knows the samples' texts: only the
    // input is parsed, and a text the input lacks is added to it alone.
    addwebresource("lang_fz.txt", "");
    savefile(webtranslate::languagefilename("en"),
             "Start=Start\nSpeicher=Memory\nLog=Log\nunknown text=unknown text\nGerät=Device\ngeöffnet=open\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(static_cast<bool>(
        savefile(webtranslate::languagefilename("fz"), std::string_view(reinterpret_cast<const char*>(data), size))));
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
