// Files sent over sockets on Windows: read at the offset and sent (TransmitFile would block
// the one thread that serves every connection).
#include "platform/filesend.h"

#include "platform/win32util.h"

#include <winsock2.h>

#include <algorithm>

namespace velt::platform {

namespace {

// The text comes from the caller because it must be taken from the Windows error, before that is
// turned into an errno value; it is kept only for the error status.
ioresult failed(int code, const std::string& text) {
    ioresult r;
    if (code == EWOULDBLOCK || code == EAGAIN) {
        r.status = ioresult::wouldblock;
    } else if (code == EPIPE || code == ECONNRESET || code == ECONNABORTED || code == ENOTCONN) {
        r.status = ioresult::closed;
    } else {
        r.status = ioresult::error;
        r.err = neterror {code, text};
    }
    return r;
}

}  // namespace

std::unique_ptr<sendablefile> sendablefile::open(const std::string& path) {
    // Full sharing lets other programs write, rename or delete the file while it is being sent.
    HANDLE h = CreateFileW(win32::syspath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return nullptr;
    }
    filestatus f;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    f.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    f.writtenns = win32::filetimens(info.ftLastWriteTime);
    f.fileid = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return std::unique_ptr<sendablefile>(new sendablefile(win32::handletoint(h), f));
}

sendablefile::~sendablefile() {
    if (handle_ >= 0) CloseHandle(win32::inttohandle(handle_));
}

ioresult sendablefile::sendto(const socket& s, uint64_t offset, size_t max) const {
    if (!s.valid() || handle_ < 0) return failed(EBADF, "bad handle");
    ioresult r;
    if (max == 0) return r;
    char buffer[65536];
    OVERLAPPED at {};
    // The handle is opened without FILE_FLAG_OVERLAPPED, so ReadFile still waits for the data; the
    // structure only names the offset, split into its low and high 32 bits.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // The buffer's 64 KiB limit the read, which also keeps the casts to DWORD here and to int at
    // the send within range.
    if (!ReadFile(win32::inttohandle(handle_), buffer, static_cast<DWORD>(std::min(max, sizeof buffer)), &got, &at)) {
        const DWORD e = GetLastError();
        // A read at or past the end can fail with this error when an offset is given; it means ok
        // with 0 bytes, as an empty read does.
        if (e == ERROR_HANDLE_EOF) return r;
        return failed(win32::errnoof(e), win32::errortext(e));
    }
    if (got == 0) return r;  // the file ended early
    const int n = ::send(static_cast<SOCKET>(s.fd()), buffer, static_cast<int>(got), 0);
    if (n >= 0) {
        r.bytes = static_cast<size_t>(n);
        return r;
    }
    const int e = WSAGetLastError();
    return failed(win32::errnoof(static_cast<DWORD>(e)), win32::errortext(static_cast<DWORD>(e)));
}

}  // namespace velt::platform
