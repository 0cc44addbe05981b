/*
 * Puts the program's strings, error codes and times into the forms Windows uses, and back. The
 * functions share no state and can be called in any order. syspath builds on widen and errortext
 * on narrow, so both take over how those treat empty or unconvertible text. Text conversions first
 * ask for the length and then fill a string of exactly that size.
 */
#include "platform/win32util.h"

#include <winsock2.h>

#include <cerrno>

namespace velt::platform::win32 {

std::wstring widen(std::string_view utf8) {
    // A length of zero is an error to the conversion call, so empty text is answered before it.
    if (utf8.empty()) return {};
    // The length is passed explicitly, so the view needs no terminating zero and n counts none. A
    // failed call gives 0, which ends as an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring syspath(std::string_view path) {
    std::wstring w = widen(path);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // "C:" alone names the drive's current folder; the program means its top.
    if (w.size() == 2 && w[1] == L':') w += L'\\';
    return w;
}

std::string errortext(DWORD code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system expects the address of the pointer where a buffer would go,
    // hence the cast. IGNORE_INSERTS leaves marks such as %1 in the text, since no arguments are
    // passed for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n && buf ? narrow(std::wstring_view(buf, n)) : "error " + std::to_string(code);
    // The system's buffer is ours to release; narrow has already copied its text.
    if (buf) LocalFree(buf);
    // Takes off the full stop too, so the text can stand inside a longer message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

int errnoof(DWORD code) {
    switch (code) {
        case 0: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case WSAEWOULDBLOCK: return EWOULDBLOCK;
        case WSAEINPROGRESS: return EINPROGRESS;
        case WSAEINTR: return EINTR;
        case WSAEBADF:
        case WSAENOTSOCK: return EBADF;
        case WSAEINVAL: return EINVAL;
        case WSAEADDRINUSE: return EADDRINUSE;
        case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
        case WSAENETDOWN: return ENETDOWN;
        case WSAENETUNREACH: return ENETUNREACH;
        case WSAECONNABORTED: return ECONNABORTED;
        case WSAECONNRESET: return ECONNRESET;
        case WSAENOTCONN:
        case WSAESHUTDOWN: return ENOTCONN;
        case WSAETIMEDOUT: return ETIMEDOUT;
        case WSAECONNREFUSED: return ECONNREFUSED;
        case WSAEHOSTUNREACH: return EHOSTUNREACH;
        case WSAENOBUFS: return ENOBUFS;
        case WSAEACCES: return EACCES;
        // A code without an entry still gives a nonzero value, so an error does not turn into
        // success.
        default: return EIO;
    }
}

int64_t filetimens(const FILETIME& ft) {
    constexpr int64_t epochdiff = 116444736000000000LL;  // 1601 to 1970 in 100 ns ticks
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // A tick is 100 ns: 116444736000000010 ticks are 10 past 1970 and give 1000 ns.
    return (ticks - epochdiff) * 100;
}

FILETIME nsfiletime(int64_t ns) {
    constexpr int64_t epochdiff = 116444736000000000LL;
    // The division drops what is finer than a tick: 250 ns become 2 ticks and read back as 200 ns.
    const uint64_t ticks = static_cast<uint64_t>(ns / 100 + epochdiff);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

}  // namespace velt::platform::win32
