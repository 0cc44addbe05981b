// Atomic replacement on Windows: each file is written to a temporary file beside it and flushed,
// then moved over its target with MoveFileEx, which replaces the target in one step on NTFS.
#include "platform/filebatch.h"

#include "platform/win32util.h"

#include <atomic>

namespace velt::platform {

namespace {

// Holds a reference and a view, not copies, so the caller's path and bytes must outlive the call
// to replace().
struct pending {
    const std::string& path;
    std::string_view bytes;
    bool replace = true;  // false: only where nothing stands yet
};

// Reads the thread's last error, so it must run before another system call can overwrite it.
writefault faultnow() { return writefaultof(win32::errnoof(GetLastError())); }

bool writeall(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        // WriteFile takes a 32-bit length, so large files go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three writes.
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(h, bytes.data(), ask, &n, nullptr)) return false;
        // Without this a write that takes no bytes would loop forever.
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(n);
    }
    return true;
}

std::vector<writeresult> replace(const pending* files, size_t count) {
    // Together with the process id this gives each call and thread its own temporary names, and
    // CREATE_NEW refuses a name already in use.
    static std::atomic<unsigned> counter {0};
    std::vector<writeresult> res(count);
    std::vector<std::wstring> temps(count);
    std::vector<HANDLE> handles(count, INVALID_HANDLE_VALUE);
    // Keeps the first fault of a file; errors that follow from it do not replace it.
    auto fail = [&](size_t i) {
        if (res[i]) res[i].fault = faultnow();
    };
    for (size_t i = 0; i < count; ++i) {
        temps[i] = win32::syspath(files[i].path + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" +
                                  std::to_string(counter++));
        handles[i] = CreateFileW(temps[i].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handles[i] == INVALID_HANDLE_VALUE) {
            fail(i);
            continue;
        }
        if (!writeall(handles[i], files[i].bytes)) fail(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (handles[i] == INVALID_HANDLE_VALUE) continue;
        if (res[i] && !FlushFileBuffers(handles[i])) fail(i);
        // The handle was opened without sharing, so it must be closed before the file can be
        // moved. Its value stays in the list and tells the last pass that a temporary file was
        // made.
        if (!CloseHandle(handles[i])) fail(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (handles[i] == INVALID_HANDLE_VALUE) continue;
        const std::wstring target = win32::syspath(files[i].path);
        // Without the replace flag the move itself fails when the target exists, so looking and
        // moving are one step.
        const DWORD how = MOVEFILE_WRITE_THROUGH | (files[i].replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (res[i] && !MoveFileExW(temps[i].c_str(), target.c_str(), how)) {
            const DWORD e = GetLastError();
            if (!files[i].replace && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS))
                res[i].fault = writefault::exists;
            else
                fail(i);
        }
        // After a successful move the temporary name is gone; only a failed file leaves one to
        // delete.
        if (!res[i]) DeleteFileW(temps[i].c_str());
    }
    return res;
}

}  // namespace

std::vector<writeresult> writefilesatomic(const std::vector<filewrite>& files) {
    std::vector<pending> list;
    list.reserve(files.size());
    for (const filewrite& f : files) list.push_back({f.path, f.bytes});
    return replace(list.data(), list.size());
}

writeresult writefileatomic(const std::string& path, std::string_view bytes, filemode) {
    const pending one {path, bytes};
    return replace(&one, 1).front();
}

writeresult createfileatomic(const std::string& path, std::string_view bytes, filemode) {
    const pending one {path, bytes, false};
    return replace(&one, 1).front();
}

}  // namespace velt::platform
