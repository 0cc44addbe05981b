// What of a device folder a database holds, and what it lacks.
//
// The cursor (file "dbcursor" in the device folder) says what was committed: per day file the
// number of its events, per bottle set and program start a digest of its fields, a digest of the
// device row, and the database's id (another database, or one built anew, holds nothing of it).
// Events are only ever added to a day, so a day whose count differs from the cursor's is sent
// whole; the database's keys make the events it holds already no-ops. The cursor is written only
// after the commit, so a crash between the two sends some records twice, which the keys absorb,
// and never loses one.
//
// Rows are written through a rowwriter, once for COPY's text format and once as statement
// parameters, from the same code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicedata/devicerecord.h"
#include "devicedata/logrecord.h"

namespace velt {

constexpr char dbcursorfile[] = "dbcursor";

struct dbcursor {
    std::string databaseid;
    uint64_t device = 0;                     // digest of the device row
    std::map<int, uint32_t> days;            // yyyymmdd -> events of its day file
    std::map<int64_t, uint64_t> bottlesets;  // yyyymmddhhmmss -> digest
    std::map<int64_t, uint64_t> progstarts;  // yyyymmddhhmmss * 1000 + program -> digest
};

// An empty cursor when the file is missing; lines that cannot be read count as not sent.
dbcursor readcursor(const std::string& folder);
bool writecursor(const std::string& folder, const dbcursor& c);

// Receives the fields of one row in table order.
class rowwriter {
public:
    virtual ~rowwriter() = default;
    virtual void text(std::string_view v) = 0;  // any text (made valid UTF-8 by the caller)
    virtual void null() = 0;
    virtual void number(int64_t v) = 0;
    virtual void raw(std::string_view v) = 0;   // a literal of our own (time stamp, array, decimal)
};

struct devicerow {
    std::string serial;   // as the folder names it
    std::string name;
    std::string address;  // the known TCP connection's address; empty for none
    std::string lastread; // "YYYY-MM-DD hh:mm:ss", empty when unknown
    std::string gateway;  // this computer's name
    uint64_t digest() const;
    void write(rowwriter& w) const;
};

struct lookoptions {
    bool everything = false;  // ignore the cursor (a rebuild)
    int sinceday = 0;         // yyyymmdd: leave out days, bottle sets and program starts before it
    std::function<std::string(const std::string& serial)> address;  // the address of a serial
    std::string gateway;
};

// What a folder holds that the cursor does not have.
struct folderlook {
    bool ok = false;   // false: no device folder there
    std::string folder;
    devicerow device;
    bool senddevice = false;
    std::vector<int> days;            // day files to send whole (yyyymmdd)
    uint64_t dayevents = 0;           // their events
    uint64_t newevents = 0;           // of those, not in the cursor
    std::vector<int> freshdays;       // of `days`, those the cursor has no event of
    uint64_t freshevents = 0;
    std::vector<bottleentry> bottlesets;
    uint64_t bottlerows = 0;
    std::vector<progstartentry> progstarts;
    dbcursor after;                   // the cursor once all of it is committed

    uint64_t pending() const { return newevents + bottlesets.size() + progstarts.size() + (senddevice ? 1 : 0); }
    bool empty() const { return days.empty() && bottlesets.empty() && progstarts.empty() && !senddevice; }
};

// The serial a device folder's name holds ("dev_<serial>"); empty for another folder.
std::string serialoffolder(const std::string& folder);

// The device folders of a data folder (of today's naming), sorted.
std::vector<std::string> devicefolders(const std::string& datadir);

folderlook lookatfolder(const std::string& folder, const dbcursor& sent, const lookoptions& o);

// "YYYY-MM-DD 00:00:00" of a day (yyyymmdd) plus a number of days.
std::string daystart(int daykey, int plusdays = 0);

// The register image of the folder (for the event texts and values); zeros when missing.
devicerecord folderregisters(const std::string& folder);

// Row writers of the tables (columns in the order of the tables' lists in pgsink.cpp).
// Events of one day: the event texts are made in German and English through `texts`.
struct eventtexts {
    std::function<void(const std::string& marked, std::string& de, std::string& en)> make;
};
void writeeventrow(rowwriter& w, const std::string& serial, const devicerecord& regs, int daykey,
                   const logentry& e, const eventtexts& texts);
void writebottlesetrow(rowwriter& w, const std::string& serial, const bottleentry& b);
void writebottlerow(rowwriter& w, const std::string& serial, const bottleentry& b, int bottle);
void writeprogstartrow(rowwriter& w, const std::string& serial, const progstartentry& p);

// The events of a day file of the folder.
std::vector<logentry> readdayfile(const std::string& folder, int daykey);

}  // namespace velt
