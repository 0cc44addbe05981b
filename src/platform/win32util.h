// Helpers of the Windows files of the platform layer only: texts between the program's UTF-8
// and the system's UTF-16, paths with '/' turned into the system's form, error texts, and
// handles kept in the int-sized slots of the platform interfaces (a kernel handle has only
// 32 significant bits, so it survives the round trip).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace velt::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
// A path of the program ('/' separators, UTF-8) as the wide API takes it.
std::wstring syspath(std::string_view path);
// The system's text of an error code, without its line end.
std::string errortext(DWORD code);
// The errno-style code of a Win32 or Winsock error (what the shared code compares with).
int errnoof(DWORD code);

inline int handletoint(HANDLE h) {
    return h == INVALID_HANDLE_VALUE || !h ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(h));
}
inline HANDLE inttohandle(int i) {
    return i < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<intptr_t>(i));
}

// 100 ns ticks since 1601 as nanoseconds since 1970, and back.
int64_t filetimens(const FILETIME& ft);
FILETIME nsfiletime(int64_t ns);

}  // namespace velt::platform::win32
