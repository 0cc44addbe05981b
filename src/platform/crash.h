// Crash handler: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it formats
// "exception %x@%x thread=%d" (signal number, faulting address, thread id), prints it,
// hands it to the optional notify callback, writes it without a line end to
// "<dir>/crash_YYYYMMDD_HHMMSS.txt" (local time of the crash) and lets the process end.
// Everything the handler does is async-signal-safe; the callback must be too.
#pragma once

#include <string>

namespace velt::platform {

using crashnotify = void (*)(const char* text);

// `dir` is copied; call again to change it (before other threads start).
void installcrashhandler(const std::string& dir, crashnotify notify);

}  // namespace velt::platform
