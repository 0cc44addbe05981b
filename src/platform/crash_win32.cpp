// The crash filter on Windows: an unhandled-exception filter that formats
// "exception %x@%x thread=%d" (exception code, address, thread id), prints it, hands it to the
// notify callback, writes it to "<dir>/crash_YYYYMMDD_HHMMSS.txt" and lets the process end.
#include "platform/crash.h"

#include "platform/win32util.h"

#include <cstdio>
#include <cstring>

namespace velt::platform {

namespace {

constexpr size_t maxdirlength = 3000;
std::string crashdir;
crashnotify notifyfn = nullptr;

LONG WINAPI filter(EXCEPTION_POINTERS* info) {
    char text[200];
    const EXCEPTION_RECORD* r = info ? info->ExceptionRecord : nullptr;
    std::snprintf(text, sizeof text, "exception %lx@%llx thread=%lu", r ? static_cast<unsigned long>(r->ExceptionCode) : 0ul,
                  r ? static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r->ExceptionAddress)) : 0ull,
                  static_cast<unsigned long>(GetCurrentThreadId()));
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (notifyfn) notifyfn(text);
    if (!crashdir.empty()) {
        SYSTEMTIME t {};
        GetLocalTime(&t);
        char name[64];
        std::snprintf(name, sizeof name, "/crash_%04u%02u%02u_%02u%02u%02u.txt", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
        HANDLE h = CreateFileW(win32::syspath(crashdir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
            CloseHandle(h);
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;  // end the process without the system's dialog
}

}  // namespace

void installcrashhandler(const std::string& dir, crashnotify notify) {
    crashdir = dir.substr(0, maxdirlength);
    notifyfn = notify;
    SetUnhandledExceptionFilter(filter);
}

}  // namespace velt::platform
