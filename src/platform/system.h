// Operating-system services the rest of the program needs, behind one small interface:
// special folders, the executable's path, computer/user/OS names, memory status,
// the monotonic millisecond tick, sleeping, thread ids, the shell "open" action,
// registry values and timer precision (no-ops on Linux), and the local time zone.
// Nothing here logs; failures come back as empty texts, false or -1.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace velt::platform {

enum class specialfolder {
    roamingappdata,  // $XDG_DATA_HOME or ~/.local/share
    localappdata,    // $XDG_STATE_HOME or ~/.local/state
    commonappdata,   // /var/lib (all users)
    profile,         // $HOME
    desktop,         // $XDG_DESKTOP_DIR or ~/Desktop
    fonts,           // system fonts folder
    downloads,       // the desktop's download folder (xdg-user-dir DOWNLOAD), else ~/Downloads
};

// Path of a special folder with '/' separators and no trailing '/'; empty when unknown.
std::string getspecialfolder(specialfolder which);

// The download folder as the desktop's folder settings name it; ~/Downloads when they name
// none, or only the home folder itself (where downloads would be lost among its files).
// `userdiranswer` is what `xdg-user-dir DOWNLOAD` printed (nullopt: it could not be run).
std::string downloadfolderfrom(const std::optional<std::string>& userdiranswer, const std::string& home);

// Full path of the running executable ("/usr/bin/veltconnect"); empty when unknown.
std::string executablepath();

std::string computername();  // host name, empty when unknown
std::string username();      // login name, empty when unknown
std::string osname();        // "Linux 6.1.0-18-amd64" from uname

// Available physical memory in bytes; 0 when the system does not say.
uint64_t availableram();

// Monotonic millisecond tick (arbitrary origin, never jumps with the wall clock).
uint64_t tickms();
void sleepms(uint32_t ms);

// Id of this process, and whether a process of that id runs now (temporary files carry it).
uint32_t currentprocessid();
bool processrunning(uint32_t pid);

// Kernel id of the calling thread (stable for its lifetime, may be reused later).
uint32_t currentthreadid();

// Whether a graphical session is there to open windows on (an X or Wayland display).
bool graphicaldisplay();

// Opens a file or URL with the desktop's default handler (xdg-open, detached).
bool shellopen(const std::string& target);

// Starts an executable detached from this process with the given arguments; for relaunching.
bool launchdetached(const std::string& path, const std::vector<std::string>& args = {});

// Registry values exist only on Windows; on Linux this does nothing and returns false.
bool registrysetdword(const std::string& path, uint32_t value);

// Raising the system timer resolution; Linux timers are already fine, so these only report.
int raisetimerprecision();  // period reached in ms, or -1
void resettimerprecision(int period);

// Whether standard error goes to a terminal (progress lines are for people only).
bool stderristerminal();

// Local broken-down time of a calendar time (thread-safe).
std::tm localtimeof(std::time_t t);
// The same in UTC.
std::tm utctimeof(std::time_t t);
// The calendar time of a local date and time (fields as std::tm's; whether daylight saving
// applies is found out); a time that a clock change skips lands beyond the change.
std::time_t calendartimeoflocal(const std::tm& local);
// The same for a date (month 1..12) and time of day.
std::time_t calendartimeoflocal(int year, int month, int day, int hour, int minute, int second);

// The environment strings "NAME=value" of this process.
std::vector<std::string> environmentstrings();

// Marks the process so that a crash produces no dialog (Windows error mode); no-op here.
void suppresscrashdialogs();

}  // namespace velt::platform

namespace velt::platform {

// Calls fn (from the signal handler: it must only set flags) on SIGINT and SIGTERM.
void installstophandler(void (*fn)());

}  // namespace velt::platform
