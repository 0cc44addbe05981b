// The files built into the program from resources/: texts (*.txt) packed in the own form of
// zcodec, every other file stored as it is. Each stored byte string is followed by one NUL that
// the size does not count; files with the same content share one byte string.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velt {

struct embeddedfile {
    const char* name;
    std::uint32_t size;         // stored bytes
    const std::uint8_t* data;   // size bytes and a NUL
};

// All entries in table order (names sorted ignoring ASCII case).
std::span<const embeddedfile> embeddedfiles();

// Lookups ignore ASCII case; the first match in table order wins.
bool isembedded(std::string_view name);
int embeddedindex(std::string_view name);                  // -1 when absent
std::uint32_t embeddedsize(std::string_view name);         // 0 when absent
const std::uint8_t* embeddeddata(std::string_view name);   // null when absent

namespace embedded {
// The text of an embedded file, unpacked when packed; nullopt when it is not embedded or its
// packed bytes do not decode. (A namespace of its own: velt::loadtextfile loads a disk file.)
std::optional<std::string> loadtextfile(std::string_view name);
}  // namespace embedded

}  // namespace velt
