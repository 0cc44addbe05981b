/*
 * Finds resources in the table the build generated and hands out their stored bytes, or a text
 * after unpacking. The lookups by name all go through embeddedindex, a linear scan from the first
 * entry, so asking for a size and then the data scans twice. The pointers handed out lead into the
 * table itself, whereas loadtextfile returns a string of its own.
 */
#include "codecs/embeddedfiles.h"

#include "codecs/embeddedtable.h"
#include "codecs/zcodec.h"
#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_{"zlib"};

// Largest text a packed resource may unpack to.
constexpr std::size_t kmaxtextfile = std::size_t{16} << 20;

// Walks both strings in step, so b is not measured first. Only A to Z are folded; bytes from 0x80
// up must match exactly.
bool sameignoringcase(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size(); i++, b++) {
        if (*b == 0) return false;
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    // Here a is used up, so b must end too: "read" does not match "readme.txt".
    return *b == 0;
}
}  // namespace

std::span<const embeddedfile> embeddedfiles() {
    return {embeddedtable::kfiles, embeddedtable::kcount};
}

int embeddedindex(std::string_view name) {
    std::span<const embeddedfile> files = embeddedfiles();
    for (std::size_t i = 0; i < files.size(); i++)
        if (sameignoringcase(name, files[i].name)) return static_cast<int>(i);
    return -1;
}

bool isembedded(std::string_view name) { return embeddedindex(name) >= 0; }

std::uint32_t embeddedsize(std::string_view name) {
    int i = embeddedindex(name);
    return i < 0 ? 0 : embeddedfiles()[i].size;
}

const std::uint8_t* embeddeddata(std::string_view name) {
    int i = embeddedindex(name);
    return i < 0 ? nullptr : embeddedfiles()[i].data;
}

std::optional<std::string> embedded::loadtextfile(std::string_view name) {
    int i = embeddedindex(name);
    if (i < 0) return std::nullopt;
    const embeddedfile& f = embeddedfiles()[i];
    std::span<const std::uint8_t> stored(f.data, f.size);
    if (!ispacked(stored)) return std::string(reinterpret_cast<const char*>(f.data), f.size);
    zdecoded text = zcodec{}.inflate(stored, kmaxtextfile);
    if (!text.data) {
        const std::string_view why = zfailuretext(text.failure);
        log_("error: could not unpack %s: %.*s", f.name, static_cast<int>(why.size()), why.data());
        return std::nullopt;
    }
    return std::string(text.data->begin(), text.data->end());
}

}  // namespace velt
