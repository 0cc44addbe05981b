// The program's worker threads, reachable from every library:
//   communicator()  - "communicatorthread", the device connection (tag "comm")
//   datamanager()   - "datamanagerthread", the open device's data and reports (tag "data")
//   ftp()           - "ftpthread", the FTP session with a TCP device (tag "ftp ")
// plus two threads without commands: "updaterthread" (runs the registered update step every
// 100 ms) and "deloldfilesthread" (deletes old files in tmp and log).
//
// Each worker takes the command types its alias lists (foundation/workercommands.h). Areas
// register their handlers on these instances before start-up starts them (startall, in the
// order communicator, datamanager, ftp, updater, deloldfiles).
#pragma once

#include <functional>

#include "foundation/workercommands.h"
#include "foundation/workerthread.h"

namespace velt {

using communicatorworker =
    worker<cmd::connect, cmd::disconnect, cmd::reload, cmd::reloadreg, cmd::sendprogs, cmd::loadsavedprogram,
           cmd::writeregsptr, cmd::setcurrentdevicename, cmd::setpctime, cmd::reboot, cmd::restartusb,
           cmd::resetwebserver, cmd::changeuserpass, cmd::key, cmd::uploadfirmwaretextfiles>;
using datamanagerworker =
    worker<cmd::devdata, cmd::regdata, cmd::openoffline, cmd::setcurrentdevicename, cmd::getdatalist, cmd::checkentry,
           cmd::saveandinformui, cmd::resetnewentries, cmd::lognewftpentries, cmd::getprograminfo,
           cmd::getprogramactivestatus, cmd::saveprogs, cmd::loadsavedprogram, cmd::readipconfig,
           cmd::readmailconfig, cmd::getipconfig, cmd::setipconfig, cmd::setdhcp, cmd::getmailconfig,
           cmd::setmailflags, cmd::report>;
using ftpworkerthread = worker<cmd::ftpread, cmd::sendfile, cmd::resetwebserver>;

}  // namespace velt

namespace velt::workers {

communicatorworker& communicator();
datamanagerworker& datamanager();
ftpworkerthread& ftp();

// One step of the firmware update, run by the updater thread every 100 ms while `running`;
// `end` runs once when the thread ends (to stop a tool that is still running).
void setupdaterstep(std::function<void()> step, std::function<void()> end = {});

// Starts the five threads in order; returns false when one could not start.
bool startall();

}  // namespace velt::workers
