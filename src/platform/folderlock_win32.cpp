// The folder lock on Windows: a file of the temporary folder named after the folder's full path,
// opened unshared and deleted when its handle closes (the holder's end, a crash included). A
// second open fails with a sharing violation: the folder is busy. A lock inside the folder
// itself would show among its files, and a handle on the folder would stop renames in it.
#include "platform/folderlock.h"

#include "platform/win32util.h"

#include <cwctype>

namespace velt::platform {

namespace {

std::wstring lockfileof(const std::string& folder) {
    std::wstring path = win32::syspath(folder);
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(path.c_str(), 32768, full, nullptr);
    if (n > 0 && n < 32768) path.assign(full, n);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the upper-case path: one name per folder
    for (wchar_t c : path) {
        hash ^= static_cast<uint64_t>(std::towupper(c));
        hash *= 1099511628211ull;
    }
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    wchar_t name[32];
    swprintf(name, 32, L"veltconnect-%016llx.lock", static_cast<unsigned long long>(hash));
    return std::wstring(temp) + name;
}

}  // namespace

folderlock& folderlock::operator=(folderlock&& other) noexcept {
    if (this != &other) {
        unlock();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

lockstate folderlock::trylock(const std::string& folder) {
    unlock();
    const DWORD attributes = GetFileAttributesW(win32::syspath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return lockstate::failed;
    HANDLE h = CreateFileW(lockfileof(folder).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // Held, or just let go and not yet deleted.
        return e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED ? lockstate::busy : lockstate::failed;
    }
    handle_ = win32::handletoint(h);
    return lockstate::locked;
}

void folderlock::unlock() {
    if (handle_ >= 0) CloseHandle(win32::inttohandle(handle_));
    handle_ = -1;
}

}  // namespace velt::platform
