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

// Cleared to stop every loop of the program.
extern std::atomic<bool> running;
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
