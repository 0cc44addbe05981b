/*
 * Formats log lines and writes them to one file per clock hour. The module and rated loggers both
 * end in writeline, which builds the line without a lock and then takes the state's mutex to
 * change files if needed and write. The file is opened by the first line that needs it, so closing
 * it only means that the next line opens another. A copy of its handle is kept in an atomic for
 * the crash line, which takes no lock.
 */
#include "foundation/log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/threads.h"
#include "platform/fs.h"

namespace velt {

namespace {

struct logstate {
    std::mutex m;  // guards the file; held only while a line is written
    int fd = -1;
    long hourkey = -1;  // date and hour the open file belongs to
    std::string name;
    std::atomic<int> crashfd {-1};
};

logstate& state() {
    static logstate s;
    return s;
}

std::atomic<logclockfn> clockoverride {nullptr};

// The factors 13, 32 and 24 lie above the largest month, day and hour, so no two hours share a
// key.
long hourkeyof(const clocktime& t) { return ((t.year * 13L + t.month) * 32L + t.day) * 24L + t.hour; }

void openfile(logstate& s, const clocktime& t) {
    const std::string& dir = appdatadir();
    std::string logdir = dir + "/log";
    platform::makedir(logdir);
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string path = logdir + "/" + name + ".txt";
    // A name already in use gets "_0", then "_1" and so on, so an earlier log is not overwritten.
    for (int n = 0; platform::pathexists(path); ++n) path = logdir + "/" + name + "_" + std::to_string(n) + ".txt";
    int fd = platform::createnewfile(path);
    // The state stays without a file, and the next line tries again.
    if (fd < 0) return;
    s.fd = fd;
    s.hourkey = hourkeyof(t);
    s.name = path;
    s.crashfd = fd;
}

void writeline(const char* tag, const char* fmt, va_list ap) {
    if (!filelogging) return;
    logclockfn fake = clockoverride;
    clocktime t = fake ? fake() : clocknow();
    // The line is built on the heap: 60000 bytes is too much for every thread's stack.
    std::string line(logbuffersize, '\0');
    int n = std::snprintf(line.data(), logbuffersize, "%02d.%02d.%04d %02d:%02d:%02d %12u %-4.4s %04d ", t.day,
                          t.month, t.year, t.hour, t.minute, t.second, t.ms, tag, threadnumber());
    size_t len = n > 0 ? static_cast<size_t>(n) : 0;
    constexpr size_t lineend = 2;
    // A prefix of 43 bytes in 60000 leaves 59955 for the text. The terminating zero of vsnprintf
    // falls on the first line-end byte, which '\r' then replaces.
    size_t room = logbuffersize - lineend - len;
    int m = std::vsnprintf(line.data() + len, room + 1, fmt, ap);
    // vsnprintf returns the length the whole text would have had, so a cut text is limited to
    // room.
    if (m > 0) len += static_cast<size_t>(m) < room ? static_cast<size_t>(m) : room;
    line[len] = '\r';
    line[len + 1] = '\n';
    line.resize(len + lineend);

    logstate& s = state();
    std::lock_guard g(s.m);
    const std::string& dir = appdatadir();
    // Lines logged before the data folder is set are dropped.
    if (dir.empty()) return;
    // A file opened at 10:59 is left by the first line stamped 11:00.
    if (s.fd >= 0 && s.hourkey != hourkeyof(t)) {
        // Cleared before the close, so that a later crash line finds no handle instead of a closed
        // one.
        s.crashfd = -1;
        platform::closehandle(s.fd);
        s.fd = -1;
    }
    if (s.fd < 0) openfile(s, t);
    if (s.fd < 0) return;
    platform::writehandle(s.fd, line);
}

void logf(const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    writeline(tag, fmt, ap);
    va_end(ap);
}

}  // namespace

void logmodule::operator()(const char* fmt, ...) const {
    if (!enabled_ || !filelogging) return;
    va_list ap;
    va_start(ap, fmt);
    writeline(tag_, fmt, ap);
    va_end(ap);
}

void logmodule::lasterror() const {
    // Saved first, because the calls below may change errno.
    int code = errno;
    const char* text = std::strerror(code);
    if (text && *text) {
        std::string msg = text;
        // The code appears signed, unsigned and in hex: on Linux, 2 gives "No such file or
        // directory err=2 2 0x2".
        msg += " err=" + std::to_string(code) + " " + std::to_string(static_cast<unsigned>(code));
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%x", static_cast<unsigned>(code));
        msg += hex;
        std::printf("%s\n", msg.c_str());
        if (enabled_) logf(tag_, "%s", msg.c_str());
    } else {
        std::printf("GetLastError()=%d 0x%x\n", code, static_cast<unsigned>(code));
        if (enabled_) logf(tag_, "GetLastError()=%d 0x%x", code, static_cast<unsigned>(code));
    }
}

// Expects lock_ to be held. A window starts with the first line taken, not at fixed times; with
// lines_ at 3, the fourth and later ones are only counted until windowms_ have passed, and the
// next line is then preceded by that count.
bool ratedlog::take(uint32_t now) {
    if (taken_ > 0 && now - windowstart_ >= windowms_) {
        if (skipped_ > 0) logf(tag_, "%llu lines like these left out", (unsigned long long)skipped_);
        skipped_ = 0;
        taken_ = 0;
    }
    if (taken_ == 0) windowstart_ = now;
    if (taken_ < lines_) {
        ++taken_;
        return true;
    }
    ++skipped_;
    ++leftouttotal_;
    return false;
}

void ratedlog::operator()(const char* fmt, ...) {
    if (!filelogging) return;
    std::lock_guard g(lock_);
    if (!take(clock_())) return;
    va_list ap;
    va_start(ap, fmt);
    writeline(tag_, fmt, ap);
    va_end(ap);
}

void ratedlog::flush() {
    std::lock_guard g(lock_);
    const uint32_t now = clock_();
    // Reports the count of a finished window when no further line comes to do it through take.
    if (taken_ > 0 && skipped_ > 0 && now - windowstart_ >= windowms_) {
        logf(tag_, "%llu lines like these left out", (unsigned long long)skipped_);
        skipped_ = 0;
        taken_ = 0;
    }
}

void reportallocfailure(size_t bytes, bool resize) {
    std::printf(resize ? "realloc error: could not get %d bytes\n" : "malloc error: could not get %d bytes\n",
                static_cast<int>(bytes));
}

std::string currentlogfile() {
    logstate& s = state();
    std::lock_guard g(s.m);
    return s.fd >= 0 ? s.name : std::string();
}

void closelogfile() {
    logstate& s = state();
    std::lock_guard g(s.m);
    if (s.fd >= 0) {
        s.crashfd = -1;
        platform::closehandle(s.fd);
        s.fd = -1;
        s.name.clear();
    }
}

void setlogclock(logclockfn fn) { clockoverride = fn; }

void logcrashline(const char* text) {
    // Takes no lock, since the crashing thread may itself hold it.
    int fd = state().crashfd;
    if (fd < 0) return;
    platform::writehandle(fd, std::string_view(text, std::strlen(text)));
    platform::writehandle(fd, "\r\n");
}

}  // namespace velt
