// The records of collection attempts: one line per attempt, appended to a file per local day
// "<appdatadir>/collect/attempts_YYYYMMDD.csv" (private to the owner); files older than
// keepdays go. Each line is appended in one write, so the records of the program and of a
// `veltconnect collect` beside it never mix, and a line cut by a crash is skipped on reading.
//
// A line (texts in the connections file's field encoding, times in Unix milliseconds, the
// clock difference in seconds, device minus PC, empty when not known):
//   start,end,serial,name,address,result,exitcode,reason,newevents,bytes,clockdiff,clockset
// result: "ok", "failed", "refused" (the login was not accepted), "timeout" (stopped at its
// deadline), "crashed" (ended by a signal it was not sent), "skipped" (the device was being
// read by someone else, or the collector stopped before it could start).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"

namespace velt::collector {

constexpr uint32_t keepdays = 100;  // at least 90 days of records stay
constexpr char attemptsfolder[] = "collect";

enum class attemptresult { ok, failed, refused, timeout, crashed, skipped };
std::string_view resultname(attemptresult r);
std::optional<attemptresult> resultofname(std::string_view name);

struct attempt {
    int64_t start = 0;  // Unix ms
    int64_t end = 0;
    std::string serial, name, address;
    attemptresult result = attemptresult::failed;
    int exitcode = 0;      // of `read`; minus the signal that ended it
    std::string reason;    // the read's own words, or the collector's
    uint64_t newevents = 0;
    uint64_t bytes = 0;
    std::optional<int64_t> clockdiff;  // seconds, device minus PC
    bool clockset = false;
    int64_t durationms() const { return end - start; }
    bool operator==(const attempt&) const = default;
};

std::string formatattempt(const attempt& a);  // one line with its "\n"
std::optional<attempt> parseattempt(std::string_view line);

class attemptstore {
public:
    explicit attemptstore(std::string appdatadir) : dir_(std::move(appdatadir)) {}

    // Appends the record to the file of its start day (made, with its folder, when missing).
    saveresult append(const attempt& a) const;
    // The records that started at or after `since` (Unix ms), oldest first.
    std::vector<attempt> read(int64_t since) const;
    // Deletes the day files older than keepdays before `nowms`; returns how many went.
    size_t rotate(int64_t nowms) const;

    std::string folder() const;

private:
    std::string dir_;
};

}  // namespace velt::collector
