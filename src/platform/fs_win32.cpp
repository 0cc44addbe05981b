// Files through the wide Win32 API: the program's UTF-8 paths with '/' become UTF-16 paths with
// '\'. Files are opened with every sharing right, so that a file being read can be replaced.
#include "platform/fs.h"

#include "platform/win32util.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace velt::platform {

using win32::syspath;

namespace {

constexpr DWORD shareall = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders too, so callers that want only files
// must check the directory attribute themselves. Callers that need just the attributes pass a
// narrower access, which can succeed where GENERIC_READ is refused.
HANDLE openforreading(const std::string& path, DWORD access = GENERIC_READ) {
    return CreateFileW(syspath(path).c_str(), access, shareall, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

}  // namespace

std::optional<std::vector<direntry>> listdir(const std::string& dir) {
    std::wstring pattern = syspath(dir.empty() ? "." : dir);
    // The separator must stand before the star: "logs*" would match siblings such as "logs2",
    // while "logs\*" matches what is inside the folder.
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        // An empty folder has no entry at all, not even "." (a drive's top).
        if (GetLastError() == ERROR_FILE_NOT_FOUND && isdirectory(dir)) return std::vector<direntry> {};
        return std::nullopt;
    }
    std::vector<direntry> out;
    do {
        std::string name = win32::narrow(fd.cFileName);
        if (name == "." || name == "..") continue;
        // The attribute comes with the find data, so no second lookup is needed. Links and
        // junctions to folders carry it too and count as folders.
        out.push_back({std::move(name), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

bool isdirectory(const std::string& path) {
    const DWORD a = GetFileAttributesW(syspath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool readfile(const std::string& path, std::string& out) {
    out.clear();
    HANDLE h = openforreading(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    // A folder opens without error here, so this attribute check is what turns it away.
    bool ok = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (ok) {
        // One byte beyond the size shows the end at once; a file that grew meanwhile is read on.
        const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        size_t want = static_cast<size_t>(size) + 1, have = 0;
        for (;;) {
            out.resize(want);
            DWORD n = 0;
            // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A 3 GiB file takes
            // three such reads, then a request for the one spare byte returns 0 and ends the loop.
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(want - have, 1u << 30));
            if (!ReadFile(h, out.data() + have, ask, &n, nullptr)) {
                ok = false;
                break;
            }
            if (n == 0) break;
            have += n;
            if (have == want) want *= 2;
        }
        out.resize(ok ? have : 0);
    }
    CloseHandle(h);
    return ok;
}

writeresult makedir(const std::string& path, filemode) {
    // The data folder lies in the user's profile, whose rights already keep other users out.
    if (!CreateDirectoryW(syspath(path).c_str(), nullptr)) {
        // An existing path is answered with other directly, so the result does not depend on which
        // errno the mapping would pick for it.
        const DWORD e = GetLastError();
        return {e == ERROR_ALREADY_EXISTS ? writefault::other : writefaultof(win32::errnoof(e))};
    }
    return {};
}

// Expects an errno value, not a GetLastError code; callers with a Windows code convert it through
// win32::errnoof first.
writefault writefaultof(int error) {
    switch (error) {
        case ENOSPC: return writefault::diskfull;
        case EROFS:
        case EACCES:
        case EPERM: return writefault::readonly;
        default: return writefault::other;
    }
}

bool removefile(const std::string& path) { return DeleteFileW(syspath(path).c_str()) != 0; }
bool removedir(const std::string& path) { return RemoveDirectoryW(syspath(path).c_str()) != 0; }

bool renamefile(const std::string& from, const std::string& to) {
    // The flag lets the move replace an existing file, as rename does on POSIX. Copying is not
    // allowed for, so a move to another volume fails.
    return MoveFileExW(syspath(from).c_str(), syspath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::optional<filestatus> statfile(const std::string& path) {
    // Asking for attributes alone lets the call work on a file whose content another program has
    // opened without sharing.
    HANDLE h = openforreading(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    filestatus f;
    // Size and file index arrive as two 32-bit halves: high 1 and low 5 make 4294967301. The high
    // half must be widened before the shift, or its bits would be lost.
    f.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    f.writtenns = win32::filetimens(info.ftLastWriteTime);
    f.fileid = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return f;
}

std::optional<filestatus> statfolder(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a {};
    if (!GetFileAttributesExW(syspath(path).c_str(), GetFileExInfoStandard, &a) ||
        !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // Only the write time is filled in; size and fileid keep the defaults of filestatus, so they
    // must not be used to compare folders.
    filestatus f;
    f.writtenns = win32::filetimens(a.ftLastWriteTime);
    return f;
}

std::optional<std::time_t> filemodtime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a {};
    if (!GetFileAttributesExW(syspath(path).c_str(), GetFileExInfoStandard, &a)) return std::nullopt;
    // Whole seconds are kept: 1500000000 ns becomes 1.
    return static_cast<std::time_t>(win32::filetimens(a.ftLastWriteTime) / 1000000000);
}

bool setfilemodtime(const std::string& path, std::time_t t) {
    HANDLE h = openforreading(path, FILE_WRITE_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return false;
    const FILETIME ft = win32::nsfiletime(static_cast<int64_t>(t) * 1000000000);
    // The null pointer leaves the creation time alone; last access and last write both get t.
    const bool ok = SetFileTime(h, nullptr, &ft, &ft) != 0;
    CloseHandle(h);
    return ok;
}

writeresult appendtofile(const std::string& path, std::string_view bytes, filemode) {
    // Append-only access: every write lands whole at the end, whoever else appends.
    HANDLE h = CreateFileW(syspath(path).c_str(), FILE_APPEND_DATA, shareall, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {writefaultof(win32::errnoof(GetLastError()))};
    writeresult result;
    DWORD n = 0;
    // One WriteFile carries everything, because with several calls another appender's bytes could
    // land in between. More than 1 GiB is refused before anything is written, and a short write
    // counts as a failure.
    if (bytes.size() > (1u << 30) ||
        !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n != bytes.size())
        result.fault = writefaultof(win32::errnoof(GetLastError()));
    if (!CloseHandle(h) && result) result.fault = writefault::other;
    return result;
}

// Files in the user's profile are the user's own by its inherited rights.
bool makeowneronly(const std::string& path) { return pathexists(path); }

std::vector<std::string> rootfolders() {
    std::vector<std::string> out;
    // Bit 0 stands for A, bit 1 for B and so on: a mask of 12 has bits 2 and 3 set and gives "C:"
    // and "D:". A failed call returns 0 and so an empty list.
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (drives & (1u << i)) out.push_back(std::string(1, static_cast<char>('A' + i)) + ":");
    return out;
}

// The drives that are there now, as "C:/".
std::vector<std::string> mountpoints() {
    std::vector<std::string> out;
    for (const std::string& d : rootfolders()) out.push_back(d + "/");
    return out;
}

bool pathexists(const std::string& path) { return GetFileAttributesW(syspath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

int createnewfile(const std::string& path) {
    // Without _O_BINARY the runtime would turn each "\n" written into "\r\n". _O_NOINHERIT keeps
    // the handle out of child processes.
    return _wopen(syspath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool writehandle(int handle, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // _write returns an int, so a chunk is held to 1 GiB to keep the count in range; 2.5 GiB
        // go out in three calls.
        const int w = _write(handle, p, static_cast<unsigned>(std::min<size_t>(left, 1u << 30)));
        if (w <= 0) return false;
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

void closehandle(int handle) {
    // A negative value, as a failed createnewfile returns, is ignored, so callers may close
    // without checking.
    if (handle >= 0) _close(handle);
}

}  // namespace velt::platform
