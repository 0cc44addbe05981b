// The program's worker threads, reachable from every library:
//   communicator()  - "communicatorthread", the device connection (tag "comm")
//   datamanager()   - "datamanagerthread", the open device's data and reports (tag "data")
//   ftp()           - "ftpthread", the FTP session with a TCP device (tag "ftp ")
// plus two threads without commands: "updaterthread" (runs the registered update step every
// 100 ms) and "deloldfilesthread" (deletes old files in tmp and log).
//
// Areas register their command tables on these instances before start-up starts them
// (startall, in the order communicator, datamanager, ftp, updater, deloldfiles).
#pragma once

#include <functional>

#include "foundation/workerthread.h"

namespace velt::workers {

workerthread& communicator();
workerthread& datamanager();
workerthread& ftp();

// One step of the firmware update, run by the updater thread every 100 ms while `running`;
// `end` runs once when the thread ends (to stop a tool that is still running).
void setupdaterstep(std::function<void()> step, std::function<void()> end = {});

// Starts the five threads in order; returns false when one could not start.
bool startall();

}  // namespace velt::workers
