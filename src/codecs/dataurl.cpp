/*
 * Builds data URLs by appending base64 to the PNG prefix, from given bytes or a named memory file.
 */
#include "codecs/dataurl.h"

#include "codecs/base64.h"
#include "foundation/memfile.h"

namespace velt {

std::string pngdataurl(std::span<const std::uint8_t> png) {
    std::string url(kpngdataurlprefix);
    url += base64encode(png);
    return url;
}

std::optional<std::string> memfiledataurl(std::string_view name) {
    memfilestore::bytes data = memfiles().data(name);
    // An absent or empty file yields no URL.
    if (!data || data->empty()) return std::nullopt;
    std::string url(kpngdataurlprefix);
    url += base64encode(std::string_view(*data));
    return url;
}

}  // namespace velt
