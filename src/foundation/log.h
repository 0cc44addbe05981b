// Program log: one shared file, one tag per module.
//
//   static const velt::logmodule log_{"web "};
//   log_("started webserver at port %d", port);
//
// Lines are dropped while file logging is off (no "logging" marker in the data folder) and
// before the data folder is known. Each line is
//   "DD.MM.YYYY hh:mm:ss <ms since start, 12 wide> <tag> <thread number, 4 digits> message\r\n"
// and is flushed at once; a new file "log/YYYYMMDD_hhmmss[_n].txt" starts with every clock hour.
// A line longer than 60000 bytes is cut (its line end is kept).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/clock.h"

namespace velt {

constexpr size_t logbuffersize = 60000;

class logmodule {
public:
    explicit constexpr logmodule(const char* tag, bool enabled = true) : tag_(tag), enabled_(enabled) {}

    void operator()(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // Logs the calling thread's last operating-system error (errno) with its text.
    void lasterror() const;

    const char* tag() const { return tag_; }

private:
    const char* tag_;
    bool enabled_;
};

// Lines that outside peers can cause at any rate (refused and slow clients): at most `lines`
// of them per window of `windowms`; the rest are counted, and the count is logged ("%llu
// lines like these left out") before the next line that is taken, or by flush() once the
// window has passed. Thread-safe.
//
//   static velt::ratedlog refusals_{log_, 20, 10000};
//   refusals_("error too many connections from %s", address);
class ratedlog {
public:
    // clock: milliseconds of a wrapping clock (tests give their own).
    ratedlog(const logmodule& module, uint32_t lines, uint32_t windowms, uint32_t (*clock)() = msnow)
        : tag_(module.tag()), lines_(lines), windowms_(windowms), clock_(clock) {}

    void operator()(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Logs the count of lines left out when their window has passed.
    void flush();
    // Lines left out since the start.
    uint64_t leftout() const { return leftouttotal_; }
    // Other bounds (tests: a short window); before the first line.
    void setrate(uint32_t lines, uint32_t windowms) {
        std::lock_guard g(lock_);
        lines_ = lines;
        windowms_ = windowms;
    }

private:
    bool take(uint32_t now);  // under lock_

    const char* tag_;  // the module's, which lives as long as the program
    uint32_t lines_;
    uint32_t windowms_;
    uint32_t (*const clock_)();
    std::mutex lock_;
    uint32_t windowstart_ = 0;  // guarded by lock_, like the two below
    uint32_t taken_ = 0;
    uint64_t skipped_ = 0;  // left out in the current window
    std::atomic<uint64_t> leftouttotal_{0};
};

// Prints "malloc error: could not get %d bytes\n" to standard output; for places that catch
// a failed allocation (std::bad_alloc) and go on without the block.
void reportallocfailure(size_t bytes, bool resize = false);

// Name of the log file currently open, empty when none (for tests and the server page).
std::string currentlogfile();

// Closes the open log file (the next line opens a fresh one); for tests.
void closelogfile();

// Replaces the clock the log reads its date and time from; nullptr restores the program
// clock. Only for tests of the hourly files.
using logclockfn = clocktime (*)();
void setlogclock(logclockfn fn);

// Writes a preformatted text as a line to the open log file without locking or formatting;
// only for the crash handler (async-signal-safe).
void logcrashline(const char* text);

}  // namespace velt
