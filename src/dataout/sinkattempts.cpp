/*
 * Chooses which attempt records go to the database and turns each into one row. attemptstosend
 * takes the cursor read from its small text file, reads the store from some way before the latest
 * end sent and drops what ended clearly earlier. Nothing here advances the cursor by itself: the
 * caller writes it, and that belongs after the commit, since a record that falls behind the margin
 * is normally not looked at again.
 */
#include "dataout/sinkattempts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "dataout/pgconnection.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace velt {

namespace {

constexpr char cursorheader[] = "veltconnect attempts dbcursor 1";
// Records looked at again before the cursor: longer than any attempt's write can come late.
constexpr int64_t marginms = 10 * 60 * 1000;
// How far back by start an attempt that ended after the cursor may have begun.
constexpr int64_t lookbackms = 2 * 86400 * 1000LL;

std::string cursorpath(const std::string& appdatadir) {
    return appdatadir + "/" + collector::attemptsfolder + "/dbcursor";
}

// Unix ms as a time stamp with its zone (UTC).
std::string utcstamp(int64_t ms) {
    // 1500 ms becomes 1970-01-01 00:00:01.500+00; the explicit +00 keeps the session's time zone
    // from shifting the value.
    const std::time_t s = std::time_t(ms / 1000);
    const std::tm t = platform::utctimeof(s);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d+00", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, int(ms % 1000));
    return buf;
}

}  // namespace

attemptcursor readattemptcursor(const std::string& appdatadir) {
    attemptcursor c;
    std::string text;
    if (!platform::readfile(cursorpath(appdatadir), text) || text.rfind(cursorheader, 0) != 0) return c;
    char id[64] = {};
    long long end = 0;
    // The line break in front of each key makes it match only at the start of a line. A missing
    // end leaves lastend at 0, which attemptstosend takes as nothing sent yet.
    const size_t db = text.find("\ndatabase "), at = text.find("\nend ");
    if (db != std::string::npos && std::sscanf(text.c_str() + db, "\ndatabase %63s", id) == 1) c.databaseid = id;
    if (at != std::string::npos && std::sscanf(text.c_str() + at, "\nend %lld", &end) == 1) c.lastend = end;
    return c;
}

bool writeattemptcursor(const std::string& appdatadir, const attemptcursor& c) {
    const std::string text = std::string(cursorheader) + "\ndatabase " + c.databaseid + "\nend " +
                             std::to_string(c.lastend) + "\n";
    return static_cast<bool>(saveprivatefile(cursorpath(appdatadir), text));
}

std::vector<collector::attempt> attemptstosend(const std::string& appdatadir, const attemptcursor& sent,
                                               bool everything) {
    const collector::attemptstore store(appdatadir);
    const bool all = everything || sent.lastend == 0;
    // With lastend 1000000000 the store is asked for records from 827200000 on, and those that
    // ended before 999400000 are then dropped.
    std::vector<collector::attempt> out = store.read(all ? 0 : std::max<int64_t>(0, sent.lastend - lookbackms));
    if (!all)
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&](const collector::attempt& a) { return a.end < sent.lastend - marginms; }),
                  out.end());
    return out;
}

// The calls follow the column order, so each optional field must write a NULL when it has no
// value; leaving the call out would shift the fields after it.
void writeattemptrow(rowwriter& w, const std::string& gateway, const collector::attempt& a) {
    w.text(databasetext(gateway));
    w.text(databasetext(a.address));
    w.raw(utcstamp(a.start));
    a.end > 0 ? w.raw(utcstamp(a.end)) : w.null();
    a.serial.empty() ? w.null() : w.text(databasetext(a.serial));
    a.name.empty() ? w.null() : w.text(databasetext(a.name));
    w.text(std::string(collector::resultname(a.result)));
    w.number(a.exitcode);
    a.reason.empty() ? w.null() : w.text(databasetext(a.reason));
    w.number(int64_t(a.newevents));
    w.number(int64_t(a.bytes));
    a.clockdiff ? w.number(*a.clockdiff) : w.null();
    w.raw(a.clockset ? "true" : "false");
}

}  // namespace velt
