// What the device link needs of the rest of the program, in one place: `linkoutlets`, the one
// interface through which it hands its work on (device reads to the data
// store, the FTP read after a TCP read, the serial and account of a device to the list of known
// connections) and reports how far a device read is, as numbers (the status line showing them is
// made above the link).
//
// The program assembly (src/app) installs its implementation once, before the worker threads
// start. Without one the link hands its reads to the worker queues and does nothing else (tests
// of the link alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/commandqueue.h"
#include "foundation/commanddata.h"
#include "foundation/ticket.h"

namespace velt {

// How far a device read is: `done` bytes of the device's memories of the `total` it reads (the
// sum of the read's lengths); `done` never goes back and is `total` once the read is complete.
// With the bytes received on the line since the read began, and the time since then, for the
// speed.
struct readprogress {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    std::uint32_t linebytes = 0;
    std::uint32_t elapsedms = 0;
};

// connectproblem (why a TCP connect ended before its device was read): foundation/commanddata.h,
// as a connect's answer carries it.

class linkoutlets {
public:
    virtual ~linkoutlets() = default;

    // A connect or disconnect begins: every FTP read of the previous device ends, queued ones too.
    virtual void cancelftp() {}
    // A whole device read: registers (40000 bytes), log area 1 (49152), log area 2 (32768),
    // bottle and program-start area (65536). The default posts "devdata" to the data manager.
    // Each gives the ticket of the work it handed on (answer: merged and saved).
    virtual ticket<bool> devdata(const std::string& serial, std::vector<memblock> blocks);
    // The registers alone (40000 bytes). The default posts "regdata" to the data manager.
    virtual ticket<bool> regdata(const std::string& serial, memblock registers);
    // After a TCP read: the device's files over FTP. The default posts "read" to the FTP thread
    // (answer: every changed log file merged).
    virtual ticket<bool> ftpread(const std::string& host, const std::string& user, const std::string& password,
                                 const std::string& serial);
    // The serial number a TCP host led to (its connect succeeded).
    virtual void recordserial(const std::string& /*host*/, const std::string& /*serial*/) {}
    // A TCP connect to the host failed, for that reason.
    virtual void connectfailed(const std::string& /*host*/, connectproblem /*why*/) {}
    // While a device read runs, once per poll cycle (every 10 ms) and when each of its reads is in.
    virtual void progress(const readprogress& /*p*/) {}
    // The progress line goes: the read ended, or a message about it follows (a later report
    // shows it again).
    virtual void hideprogress() {}
    // The device of this serial is about to be read (its registers are in): true when this link
    // may read it, false when another reader has it (the per-device lock). Holds until
    // releasedevice().
    virtual bool claimdevice(const std::string& /*serial*/) { return true; }
    // The link no longer reads or holds a device.
    virtual void releasedevice() {}
    // A device's new console account.
    virtual void storecredentials(const std::string& /*serial*/, const std::string& /*user*/,
                                  const std::string& /*password*/) {}
};

namespace outlets {

// The installed outlets (the defaults until one is installed).
linkoutlets& peer();
// Installs the program's outlets (nullptr: the defaults again); they must outlive their use.
void install(linkoutlets* p);

}  // namespace outlets
}  // namespace velt
