// File rights on Windows: the files of the user's profile are private to the user by the
// folders' inherited rights, so an existing regular file counts as private.
#include "platform/filerights.h"

#include "platform/win32util.h"

namespace velt::platform {

filerights rightsof(const std::string& path) {
    const DWORD a = GetFileAttributesW(win32::syspath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return filerights::missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? filerights::shared : filerights::ownerprivate;
}

void killnow() {
    TerminateProcess(GetCurrentProcess(), 137);
    ExitProcess(137);  // not reached
}

}  // namespace velt::platform
