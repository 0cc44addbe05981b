// Process-wide values: the program's folders, the run flags and the command-line options.
// Folders are set once by start-up (before other threads exist) and read-only afterwards;
// the flags may be written by any thread (atomics) and are polled by every loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace velt {

struct processvalues {
    std::string bindir;           // folder of the executable, '/' separators, no trailing '/'
    std::string programfilename;  // "veltconnect"
    std::string programname;      // programfilename up to its last '.'
    std::string appdatadir;       // data folder, no trailing '/'
    std::string profiledir;       // the user's home folder
    std::string osname;           // "Linux 6.1.0-18-amd64"
    std::string computername;
    std::string username;

    int httpport = 47234;  // --port
    bool nowindow = false; // --no-window
};

// Folders and options; written by start-up only.
processvalues& process();

// The run flag: cleared to stop every loop of the program. Clearing it also raises the
// platform's stop signal (platform/stopsignal.h), so that every wait watching that signal ends
// at once instead of at its time-out; setting it again lowers the signal (a test's next case).
// Clearing is async-signal-safe (the SIGINT and SIGTERM handler does it).
class runflag {
public:
    operator bool() const noexcept { return on_.load(); }
    runflag& operator=(bool on) noexcept;

    // Sleeps up to ms, ended early by a stop; true while the program still runs.
    bool sleep(uint32_t ms) const;

private:
    std::atomic<bool> on_ {true};
};
extern runflag running;
// Set when the program is to start itself again after shutdown.
extern std::atomic<bool> restartrequested;
// Milliseconds since start after which the supervision loop stops the program; 0 = none.
extern std::atomic<uint32_t> stopdeadline;
// The log file is written (the "logging" marker exists in the data folder).
extern std::atomic<bool> filelogging;

// Shorthands for the most used values.
inline const std::string& appdatadir() { return process().appdatadir; }
inline const std::string& bindir() { return process().bindir; }
inline const std::string& profiledir() { return process().profiledir; }

}  // namespace velt
