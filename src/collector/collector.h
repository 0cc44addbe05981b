// The collector: a scheduler thread inside the running program (or `veltconnect collect`) that
// reads every known TCP connection on its schedule. Each collection is a child process of the
// program's own `read tcp` (the password on its standard input, never on its command line),
// at most `concurrency` at once, each with a deadline after which it is sent SIGTERM and, after
// a grace time, SIGKILL (when more are due than places are free, slots.h says which start, so
// that failing devices do not hold up the others). A collection that hangs or crashes touches
// no other one. A device whose lock another reader holds (the desktop user is connected to it)
// is skipped and retried.
// Every attempt leaves a record (attempts.h); after a collection the device clock is compared
// with the PC's and, with the setting "setclock", set when it is off by more than the allowed
// deviation.
//
// Settings (settings.xml): "collectconcurrency" (default 4), "collectdeadline" (seconds a
// collection may take, default 600), "clockdeviation" (seconds, default 60), "setclock" (0/1,
// default 0).
//
//   velt::collector::collector c({.appdatadir = appdatadir()});
//   c.start();            // the scheduler thread
//   c.collectnow("");     // every connection now
//   c.stop();             // ends the thread and stops its children
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collector/attempts.h"
#include "collector/schedule.h"

namespace velt::collector {

constexpr uint32_t defaultconcurrency = 4;
constexpr uint32_t maxconcurrency = 64;
constexpr uint32_t defaultdeadlineseconds = 600;
constexpr uint32_t defaultclockdeviationseconds = 60;
// The exit code of `read` when another reader holds the device's lock.
constexpr int readexitbusy = 6;

struct collectsettings {
    uint32_t concurrency = defaultconcurrency;
    uint32_t deadlineseconds = defaultdeadlineseconds;
    uint32_t clockdeviationseconds = defaultclockdeviationseconds;
    bool setclock = false;

    // From the program's settings (values out of range give the defaults).
    static collectsettings fromsettings();
};

// One known TCP connection as the collector sees it.
struct connectionstate {
    std::string address;  // the known connection's URL
    std::string serial;   // as far as known
    std::string name;
    schedule plan;
    bool paused = false;
    bool running = false;                // a collection of it runs now
    std::optional<std::time_t> next;     // next attempt; none while off, paused or running
    uint32_t consecutivefailures = 0;    // failed attempts since the last success (skips do not count)
    std::optional<attempt> last;         // the last attempt that ended
    std::optional<attempt> lastsuccess;
};

class collector {
public:
    struct config {
        std::string appdatadir = {};
        // The program whose `read tcp` collects and the words before "read" (empty: this
        // executable itself); tests put a stand-in here.
        std::string program = {};
        std::vector<std::string> programwords = {};
        std::optional<collectsettings> settings = {};  // none: from the program's settings
        uint32_t killgracems = 5000;              // between SIGTERM and SIGKILL
        uint32_t lookms = 200;                    // longest wait between two looks at the schedules
    };

    explicit collector(config c);
    ~collector();
    collector(const collector&) = delete;
    collector& operator=(const collector&) = delete;

    // Reads the schedules and the recent records (start and runonce do it first): enough for
    // states() in a process that only looks (`veltconnect status`).
    void load();
    // Loads and starts the scheduler thread; false when another collector runs on the data folder
    // (one at a time: the program's or a `veltconnect collect`) or the thread could not start.
    bool start();
    // Why the last start() or runonce() did not run ("" when it did).
    std::string startproblem() const;
    // Ends the scheduler thread at once and stops its running collections (each recorded as
    // stopped). Safe to call more than once.
    void stop();

    // The state of every known TCP connection, sorted by address. Thread-safe, as is all below.
    std::vector<connectionstate> states() const;
    // Collects the connection (an empty address: all) at once, as if due; false when unknown.
    bool collectnow(const std::string& address);
    bool pause(const std::string& address);   // "" = all
    bool resume(const std::string& address);  // "" = all
    // A connection's schedule; false for an unknown address or a faulty schedule.
    bool setschedule(const std::string& address, const schedule& s);
    // Every known connection gets the schedule (each keeps its paused state); false when faulty.
    bool applytoall(const schedule& s);
    schedule defaults() const;
    // The schedule of connections that have none yet; false when faulty.
    bool setdefaults(const schedule& s);
    collectsettings settings() const;
    void setconcurrency(uint32_t n);

    // Without the thread (`veltconnect collect --once`): starts every collection that is due
    // now, at most `concurrency` at a time, and waits until they have ended or the program stops.
    // The attempts made, in the order they ended; empty with startproblem() when another
    // collector runs on the data folder.
    std::vector<attempt> runonce();


    // For tests: called after each attempt's record is written (on the scheduler's thread).
    void onattempt(std::function<void(const attempt&)> fn);

    struct impl;

private:
    std::unique_ptr<impl> d_;
};

// The program's running collector (the fleet rows, the fleet page and `status` show its
// state), or nullptr.
collector* programcollector();
void setprogramcollector(collector* c);

}  // namespace velt::collector
