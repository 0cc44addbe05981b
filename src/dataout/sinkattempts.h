// The collector's attempt records (collector/attempts.h) for the database: which of them to send
// and their rows. The cursor "<appdatadir>/collect/dbcursor" holds the database's id and the
// latest end sent. A record is written when its attempt ends, into the file of its start day, so
// those that ended up to a margin before the cursor are looked at again (the key makes them
// no-ops) and one whose write came late is not missed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collector/attempts.h"
#include "dataout/sinkfolder.h"

namespace velt {

struct attemptcursor {
    std::string databaseid;
    int64_t lastend = 0;  // Unix ms
};
attemptcursor readattemptcursor(const std::string& appdatadir);
bool writeattemptcursor(const std::string& appdatadir, const attemptcursor& c);

// The records to send after the cursor (all of them with `everything`), oldest first.
std::vector<collector::attempt> attemptstosend(const std::string& appdatadir, const attemptcursor& sent,
                                               bool everything);

// gateway, address, started, ended, serial, name, result, exit_code, reason, new_events, bytes,
// clock_difference_s, clock_set
void writeattemptrow(rowwriter& w, const std::string& gateway, const collector::attempt& a);

}  // namespace velt
