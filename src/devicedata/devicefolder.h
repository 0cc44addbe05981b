// The device folder "<appdatadir>/dev_<serial>" and what the data manager does with it:
// opening a folder into the device record, merging a device read, adding single events (FTP)
// and saving what changed. Every file is replaced through a temporary file and a rename, so a
// crash in the middle of a merge leaves each file either old or new.
// These functions return what happened; the data manager turns that into status messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicedata/devicerecord.h"
#include "devicedata/eventdate.h"
#include "devicedata/logrecord.h"

namespace velt {

// The serial as it appears in a folder name: serialname() (letters and digits kept, every other
// byte "_", so device texts never choose a path), at most 99 characters.
std::string serialforfolder(const std::string& serial);
std::string devicefolderpath(const std::string& appdatadir, const std::string& serial);
// The name in a device folder's "devname.txt", in UTF-8; none when the file cannot be read. Older
// versions stored the device's own bytes there, so a file that is no valid UTF-8 is decoded from
// the device's character set.
std::optional<std::string> readdevicenamefile(const std::string& folder);

// Whether the device of serial (in either naming) has a folder, of today's naming or the older.
bool hasdevicefolder(const std::string& appdatadir, const std::string& serial);

// A name of a device folder after "dev_", of today's naming or the older one that kept "-", "_"
// and "@" too (such a folder is merged into today's when its device is opened).
bool isdevicefoldername(std::string_view serial);

struct openresult {
    bool ok = false;          // false: the folder could neither be read nor created
    bool created = false;     // the folder was new
    bool olderkept = false;   // a folder of the older naming could not be merged in: it stays whole
};

// Releases the record and opens (or creates) the folder of serial: register image, every
// day file, bottlelog and progstartpar; devname.txt follows the name in the registers.
// Temporary files that a killed writer left in the folder are removed.
// When the folder can neither be read nor made, the record stays empty.
// Folders of the older naming that kept "-" and "@" (dev_SK4-1902_0042 for SK4_1902_0042) are
// merged in first (renamed when today's folder is missing): events joined without doubles,
// bottle sets and program starts joined by time, regs and devname.txt from the folder with the
// later read, other files moved over when newer. The old folder goes only once every file
// could be read and every write succeeded; otherwise it stays and olderkept says so.
openresult opendevicefolder(devicerecord& dev, const std::string& appdatadir, const std::string& serial);

// The buffers of one device read, as the device link hands them over.
struct deviceread {
    std::span<const uint8_t> registers;  // 40000 bytes
    std::span<const uint8_t> logarea1;   // 3072 records of 16 bytes
    std::span<const uint8_t> logarea2;   // 2048 records of 16 bytes
    std::span<const uint8_t> bottlearea; // 50 bottle blocks, then 50 program-start blocks
};

struct mergeresult {
    uint32_t newentries = 0;
    uint32_t dayfileswritten = 0;  // day files replaced or deleted
    bool saved = false;            // every file of the read was written (regs, devname.txt, ...)
};

// Merges a read into the open record (of the same serial) and saves everything that
// changed; lastupdated receives the given text.
mergeresult mergedeviceread(devicerecord& dev, const deviceread& read, const std::string& lastupdated);

// Files an event under its day (loading the day's file first when needed); false when an
// equal event is known already.
bool adddeviceevent(devicerecord& dev, const datedlogentry& e);

struct daysaveresult {
    std::vector<calendardate> saved;  // days whose file was written or deleted, by date
    bool ok = true;                   // false: a day could not be written (it stays changed)
};

// Sorts the days and the events of changed days, writes changed days and deletes the files
// of days left without events.
daysaveresult savechangeddays(devicerecord& dev);

bool saveregisters(const devicerecord& dev);
bool savedevicename(const devicerecord& dev);
bool savebottlelog(const devicerecord& dev);
bool saveprogstartpar(const devicerecord& dev);

// Stores a new name: record, register 4140 onward, devname.txt and regs.
void setdevicename(devicerecord& dev, const std::string& name);

// Reads a text file of the folder; empty when it is missing.
std::string readfoldertext(const devicerecord& dev, const std::string& file);

}  // namespace velt
