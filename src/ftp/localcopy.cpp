#include "ftp/localcopy.h"

#include "ftp/ftpenv.h"

namespace velt {

std::string localcopyname(uint32_t size, std::string_view datetext, std::string_view remotename) {
    return std::to_string(size) + "_" + ftpenv::safename(datetext, false) + "_" + ftpenv::safename(remotename, true);
}

bool iscopyof(std::string_view filename, std::string_view remotename) {
    const std::string tail = "_" + ftpenv::safename(remotename, true);
    if (filename.size() <= tail.size() || !filename.ends_with(tail)) return false;
    // The copy starts with the size and an underscore.
    size_t digits = 0;
    while (digits < filename.size() && filename[digits] >= '0' && filename[digits] <= '9') ++digits;
    return digits > 0 && digits < filename.size() && filename[digits] == '_' &&
           digits + 1 + tail.size() <= filename.size();
}

}  // namespace velt
