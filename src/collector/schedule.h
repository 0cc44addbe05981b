// A known connection's collection schedule and the arithmetic of its next attempt, and the
// file "<appdatadir>/schedules" that keeps the schedules of every known connection with the
// defaults for new ones.
//
// Regular times lie on a grid through the base time: base + k * interval for every whole k
// (times before the base count too, so the base sets the phase). An interval of whole days
// keeps the base's local time of day across daylight-saving changes (a day then has 23 or 25
// hours); a shorter one is a fixed number of seconds. After a failed attempt the collector
// tries again `retries` times at the primary retry interval, then at the secondary interval
// (0: not at all) until the next regular time, where the count starts again.
//
// The file, one record a line (the address and the other texts in the connections file's
// field encoding; "#" starts a comment line):
//   # address,on|off,base,interval,retries,retry interval,secondary interval,paused
//   *,off,2026-01-01 00:00,15m,3,2m,10m,
//   192.168.1.20,on,2026-01-01 06:00,1d,3,5m,1h,
//   10.0.0.7:2323,on,2026-01-01 00:00,15m,2,1m,5m,paused
// "*" is the default schedule of connections that have no line. The base is local time
// "YYYY-MM-DD HH:MM"; durations are a number with s, m, h or d. A line that cannot be read is
// kept as it is when the file is written again.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/files.h"

namespace velt::collector {

constexpr uint32_t maxintervalseconds = 31u * 86400;  // a month at most
constexpr uint32_t maxretries = 100;
constexpr char schedulefilename[] = "schedules";

struct schedule {
    bool on = false;
    std::time_t base = 0;                // a regular time (calendar time)
    uint32_t intervalseconds = 15 * 60;  // 1 s .. maxintervalseconds (the pages offer minutes to days)
    uint32_t retries = 3;                // primary retries after a failure
    uint32_t retryseconds = 2 * 60;      // primary retry interval
    uint32_t secondaryseconds = 10 * 60; // then this until the next regular time; 0 = no more tries
    bool operator==(const schedule&) const = default;
};

// Why a schedule cannot be used ("" when it can): an interval of 0 or over a month, a retry
// interval of 0 with retries, more than maxretries retries.
std::string schedulefault(const schedule& s);

// The first regular time strictly after t.
std::time_t nextregular(const schedule& s, std::time_t t);
// The last regular time at or before t.
std::time_t lastregular(const schedule& s, std::time_t t);

// What the collector knows of a connection's attempts.
struct roundstate {
    std::time_t lastattempt = 0;  // when the last attempt started; 0: never tried
    bool lastok = false;
    uint32_t roundfailures = 0;   // failed attempts since the last regular time before lastattempt
};

struct plannedattempt {
    std::time_t at = 0;     // may lie in the past: then the attempt is due now
    bool regular = false;   // a regular time (retries count from 0 again), else a retry
};

// Whether an attempt that starts at t starts a new round (its retries count from 0): the first
// attempt of a device, and the first at or after a regular time that the one before it had not
// reached, whatever it was planned as (a retry that had to wait past the regular time is that
// time's attempt).
bool startsround(const schedule& s, const roundstate& r, std::time_t t);

// When the next attempt is due; nullopt for a schedule that is off or faulty. A connection
// never tried is due at once. A clock that went back behind the last attempt counts from now,
// so that a jump back never delays the collection by the jump.
std::optional<plannedattempt> plannext(const schedule& s, const roundstate& r, std::time_t now);

// "90s", "15m", "2h", "1d": the largest unit that divides the duration.
std::string durationtext(uint32_t seconds);
std::optional<uint32_t> parseduration(const std::string& text);
// Local time "YYYY-MM-DD HH:MM" and back.
std::string basetext(std::time_t t);
std::optional<std::time_t> parsebase(const std::string& text);

struct scheduleentry {
    schedule plan;
    bool paused = false;
};

struct schedulebook {
    schedule defaults;
    std::map<std::string, scheduleentry> byaddress;  // by the known connection's URL
    std::vector<std::string> unreadable;            // lines kept as they were

    // The entry of an address; the defaults for one without a line.
    scheduleentry of(const std::string& address) const;
};

schedulebook parseschedules(const std::string& text);
std::string formatschedules(const schedulebook& book);
// The book of the data folder (empty: defaults only, when the file is missing).
schedulebook loadschedules(const std::string& appdatadir);
// Written atomically, private to the owner.
saveresult saveschedules(const std::string& appdatadir, const schedulebook& book);

}  // namespace velt::collector
