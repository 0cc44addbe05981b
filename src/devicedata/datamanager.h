// The data manager: the one open device record, its handlers and the change marks the pages
// watch. Every command (the `datamanagerworker` types of foundation/workers.h, defined in
// foundation/workercommands.h) runs on the datamanagerthread (workers::datamanager()), which
// alone touches the record: other threads see copies (currentdevice*()) or ask by command.
//
// Outcomes (foundation/outcomes.h, counters for monitoring): folderfailed when a device folder
// cannot be opened, mergesaved / mergefailed after each devdata, regdata and failed
// saveandinformui; mergefailed too when an open leaves a folder of the older naming unmerged
// (devdata, openoffline). The poster of a command learns how it ended from its ticket.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "devicedata/devicerecord.h"
#include "foundation/changemark.h"
#include "foundation/workers.h"

namespace velt {

// What the pages watch, each session with its own seen counts.
struct datamanagerflags {
    changemark newdata;     // the device data were replaced (devdata, openoffline)
    changemark newftpdata;  // FTP log files were merged
};
datamanagerflags& datamanagerstate();

// Adds the data manager's commands to a worker (the process-wide one, or a test's own).
void registerdatamanagercommands(datamanagerworker& w);

// Called on the data manager thread after each merge that saved (a device read, FTP events),
// with the device folder; a listener hands the work on and returns at once. Add before start.
void onmergesaved(std::function<void(const std::string& folder)> listener);

// For the program and the read command: the commands on workers::datamanager(), and the
// known connections loaded from the data folder at start-up (stage "state").
void installdatamanager();

// Copies of the open device's serial and name, for other threads.
std::string currentdeviceserial();
std::string currentdevicename();
std::string currentdevicefolder();

// The open device record: on the data manager thread only (its handlers, the report handler),
// and in tests that drive a worker round by round or look after the thread ended. Checked in
// the sanitizer builds: another thread ends the program.
devicerecord& currentdevice();

// Loads a program-data file uploaded by the user: needs the ".qvprg" extension and a valid
// packed image; then cmd::loadsavedprogram goes to the data manager and to the communicator.
// Other files are ignored without a message (nullopt). The tickets of both loads.
struct programload {
    ticket<bool> record;  // the data manager's
    ticket<bool> link;    // the communicator's
};
std::optional<programload> loaduploadedprogram(const std::string& filename, std::span<const uint8_t> file);

}  // namespace velt
