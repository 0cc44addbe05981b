/*
 * Builds the names of local log copies and recognises them later; both functions run the remote
 * name through the same safename call, so their tails agree.
 */
#include "ftp/localcopy.h"

#include "foundation/text.h"

namespace velt {

std::string localcopyname(uint32_t size, std::string_view datetext, std::string_view remotename) {
    return std::to_string(size) + "_" + safename(datetext, false) + "_" + safename(remotename, true);
}

bool iscopyof(std::string_view filename, std::string_view remotename) {
    const std::string tail = "_" + safename(remotename, true);
    if (filename.size() <= tail.size() || !filename.ends_with(tail)) return false;
    // The copy starts with the size and an underscore.
    size_t digits = 0;
    while (digits < filename.size() && filename[digits] >= '0' && filename[digits] <= '9') ++digits;
    // The tail needs its own underscore: with tail _log.csv, 12_log.csv has 10 characters, short
    // of 2 + 1 + 8.
    return digits > 0 && digits < filename.size() && filename[digits] == '_' &&
           digits + 1 + tail.size() <= filename.size();
}

}  // namespace velt
