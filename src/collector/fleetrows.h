// The fleet summary: one row per known sampler, as the fleet page, "/metrics" and
// `veltconnect status` show it. A row joins three sources:
//   - the known TCP connection (name, serial, address),
//   - the collector's state of that connection (schedule, attempts, next attempt),
//   - the device folder: the last battery voltage and inside temperature (log events 24 and 20),
//     the bottles filled of the current set (bottle registers) and the device errors (log
//     events 1 and 30) newer than the last look.
// Reading a folder is cached per folder and validated by the status of the files a read
// writes every time ("lastupdated", "regs"), so a page polling 200 rows reads only what changed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt {

// Log event codes the summary reads (the day-file codes of the device).
constexpr int eventcodeerror = 1;         // P1: error number (0 = none)
constexpr int eventcodetemperature = 20;  // P1 inside, P3 outside, signed hundredths of °C
constexpr int eventcodept1000 = 24;       // P1 PT1000 temperature, P2 battery voltage (hundredths of V)
constexpr int eventcodefault = 30;        // a device fault the log filter counts as error
// Bottle registers of the current set: requested samples at 9751 + 4i, taken at 9752 + 4i.
constexpr int regbottlecounts = 9751;
constexpr int currentsetbottles = 48;
// How far back the last measured values are looked for (day files, newest first).
constexpr size_t factdaysback = 62;

// What a device folder tells about its sampler.
struct devicefacts {
    bool hasfolder = false;
    std::string name;                         // devname.txt, as stored (not escaped)
    std::optional<int32_t> batteryhundredths;  // volts * 100, the last event 24 with a voltage
    std::optional<int32_t> insidehundredths;   // °C * 100, the last event 20 of a running sensor
    int bottlesfilled = 0;                     // bottles of the current set with a sample taken
    int bottlesinset = 0;                      // bottles of the current set with samples requested
    int errors = 0;                            // error events newer than the seen mark
    uint32_t lasterror = 0;                    // minute stamp of the newest error event (0: none)
    std::string lastupdated;                   // the folder's lastupdated text
};

// Reads a folder ("<appdatadir>/dev_<serial>"); errors are counted after the minute stamp
// `seenmark` (0: every error the folder holds). A missing folder gives hasfolder false.
devicefacts readdevicefacts(const std::string& folder, uint32_t seenmark);

// The facts of many folders, each read again only when its read files changed or its seen
// mark moved. Thread-safe.
class factcache {
public:
    devicefacts get(const std::string& folder, uint32_t seenmark);
    void clear();

private:
    struct entry {
        int64_t lastupdatedns = -1, regsns = -1;
        uint64_t lastupdatedsize = 0, regssize = 0;
        uint32_t seenmark = 0;
        devicefacts facts;
    };
    std::mutex lock_;
    std::unordered_map<std::string, entry> entries_;  // guarded by lock_
};

// The last look at each device's errors: "<appdatadir>/fleetseen", one line "serial stamp" per
// device (the minute stamp of the newest error event shown when the user marked them seen).
// Written atomically and private. Thread-safe.
class seenmarks {
public:
    void load(const std::string& appdatadir);
    uint32_t get(const std::string& serial);
    // Sets the mark and writes the file; false when it could not be written (kept in memory).
    bool set(const std::string& serial, uint32_t stamp);

private:
    std::mutex lock_;
    std::string path_;                                  // guarded by lock_
    std::unordered_map<std::string, uint32_t> marks_;   // guarded by lock_
};

// The collector's side of a row. Times are Unix milliseconds, 0 where there is none.
struct collectstate {
    bool known = false;         // the collector knows the connection
    std::string serial, name;   // as its collections found them (a known connection learns its
                                // serial only from a connect of this process)
    bool scheduled = false;     // its schedule is on
    bool paused = false;
    bool running = false;       // a collection runs now
    std::string schedule;       // the schedule as a short text ("every 15m from 06:00")
    uint32_t intervalseconds = 0;  // of the schedule (0: not known)
    int64_t base = 0;              // the schedule's base time, Unix seconds
    int64_t lastattempt = 0;    // start of the last attempt
    std::string lastresult;     // "ok", "failed", "refused", "timeout", "crashed", "skipped"
    std::string lastreason;     // why it failed, as the read said it
    int64_t lastduration = 0;   // ms of the last attempt
    int64_t lastsuccess = 0;    // end of the last attempt that succeeded
    int64_t nextattempt = 0;
    int consecutivefailures = 0;
    int newevents = -1;         // of the last collection that succeeded; -1: none yet
    std::optional<int64_t> clockdifference;  // device minus PC in seconds, of the last check
    bool clockoff = false;      // the last check found it over the allowed deviation
};

struct fleetrow {
    std::string serial;   // as the connection knows it (empty before the first connect)
    std::string name;     // device name: the folder's, else the connection's
    std::string address;  // the connection's URL
    collectstate collect;
    devicefacts facts;
};

// The row's state for colours and filters.
bool rowfailing(const fleetrow& r);
bool rowbatterylow(const fleetrow& r, int32_t thresholdhundredths);

// The battery threshold of the setting "batterylow" (volts, "11.5"); 1150 without one.
constexpr int32_t defaultbatterylow = 1150;
int32_t batterylowsetting();

namespace collector {
struct connectionstate;
}
// A connection's state as the collector keeps it, for a row; a clock difference over the
// allowed deviation that the collection did not set is "clock off".
collectstate collectstateof(const collector::connectionstate& s, uint32_t clockdeviationseconds);

// Where the rows' collector states come from: the program's running collector
// (collector::programcollector()) unless a test sets another source.
using collectstatesource = std::function<std::vector<std::pair<std::string, collectstate>>()>;  // url, state
void setcollectstatesource(collectstatesource source);

// Every known TCP connection as a row, sorted by name then address. The process-wide fact
// cache and seen marks serve the device-folder half.
std::vector<fleetrow> fleetrows(const std::string& appdatadir);
factcache& fleetfacts();
seenmarks& fleetseen();

// Hundredths as "12.34" (a minus sign before negative values).
std::string hundredthstext(int32_t v);
// A Unix-ms time in local time: "hh:mm" when it is today (of `nowms`), else "DD.MM. hh:mm";
// "-" for 0.
std::string shorttime(int64_t unixms, int64_t nowms);

// The rows as the command line prints them: a plain text table with a head line.
std::string fleettabletext(const std::vector<fleetrow>& rows, int64_t nowms);
// The rows as a JSON array (times as Unix ms, absent values as null).
std::string fleetrowsjson(const std::vector<fleetrow>& rows);

}  // namespace velt
