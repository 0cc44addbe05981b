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
//
// Threads and what they own (nobody else touches it; others post a command and keep its ticket):
//   communicatorthread  the device connection and `devicelink()`; other threads read copies
//                       (linkinfo(), displayimage()), set `cancelconnect` and watch its change
//                       marks (`reloaded`, `displaychanged`).
//   datamanagerthread   the open device record: `currentdevice()` on this thread only while it
//                       runs (its handlers, the report handler; tests that run the rounds
//                       themselves or look once it ended), checked in checked builds; others
//                       read the copies currentdeviceserial/name/folder().
//   ftpthread           the FTP session and the answer of the read in progress.
//   request threads     a browser session's page and `appsession`, under the session's lock;
//                       tickets kept there are looked at on the session's timer (`later`).
//   the main thread     start-up and stop (foundation/startup.h).
//
// Locks. The one lock type is std::mutex, taken with std::lock_guard / std::unique_lock (a
// condition variable beside it where a thread waits for a change). std::recursive_mutex stays
// only where a structure re-enters itself under its own lock, on which a plain mutex would
// deadlock: a session (a page's handler runs inside the request that holds it and logs in
// through it), the session table (`with` runs a caller's function under it), translations (the
// translation page's edits and saves lock again), the resource archive (callers hold its lock
// across its lookups) and a font (measuring and drawing render missing glyphs, which locks again).
// No lock is waited for with a time-out: each is held for short work only, and the long waits
// are on tickets and queues, which have their own. Order, outer first: the session table, a
// session, its page (while the reply is built), translations; the font manager, a font; then
// leaf locks. The rule for leaf locks (a queue, a ticket's answer, the status messages,
// memfiles, outcomes, known connections, settings, the communicator's copies, the log): held
// only to copy in or out, never across a wait, a worker call or another part's function, so
// that no two of them nest (the log's may be taken last under any). No thread waits for a
// worker's answer while it holds a lock: a page posts its command and shows the answer on a
// later timer event of its session (`later`, app/pagedispatch.h), so a long report holds up no
// request. Checked builds (the sanitizer builds) check the owner of the data manager's record
// (`workerthread::checkonitsthread`); ThreadSanitizer runs the tests labelled "tsan".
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

// What a run starts: every thread, or the device link's three (communicator, data manager,
// FTP) for a run that reads one device and ends.
enum class threadset { all, devicelink };

// Starts the threads in order; returns false when one could not start.
bool startall(threadset which = threadset::all);

}  // namespace velt::workers
