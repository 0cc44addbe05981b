// outcomes: process-wide counters of how handed-over work ended, for monitoring (a test's or a
// gateway's view of the whole program). They belong to no request: whoever posts work learns how
// it ended from the ticket of its command (foundation/ticket.h), never from these.
//
//   const outcomecounts before = outcomes().now();
//   ...   // the program works
//   uint64_t failed = outcomes().now().since(before, outcome::mergefailed);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velt {

enum class outcome : int {
    deviceread,      // the device link read a connected device and handed the data over
    readfailed,      // a connect or its device read failed
    // Why a TCP connect failed, each reported just before its readfailed:
    unreachable,     // no connection at the address (unknown, refused, no answer)
    loginrejected,   // the sampler did not take the user and password
    notsampler,      // what answered at the address is not a sampler
    loginfailed,     // logged in, but the console did not go on as a sampler's does
    folderfailed,    // the data manager could not open (or make) the device's folder
    mergesaved,      // a device read was merged and every file of it written
    mergefailed,     // a device read (or FTP events, or a folder of the older naming) could not be
                     // merged or a write of it failed
    syncmerged,      // an FTP read ended with every changed log file merged and saved
    syncfailed,      // an FTP read ended early (login, listing, a file, a cancel)
    diskfull,        // a file could not be written: no space left on its disk
    readonlyfolder,  // a file could not be written: its folder is read-only or not ours
    newevents,       // events the data store had not known, merged from a device read or its
                     // FTP files (counted one per event)
    ftpbytes,        // bytes of listings and files received whole over FTP (counted per byte)
};
constexpr size_t outcomekinds = 15;

struct outcomecounts {
    std::array<uint64_t, outcomekinds> n {};
    uint64_t operator[](outcome o) const { return n[static_cast<size_t>(o)]; }
    // How many of o were reported after `before` was taken.
    uint64_t since(const outcomecounts& before, outcome o) const { return (*this)[o] - before[o]; }
};

class outcomeboard {
public:
    void report(outcome o, uint64_t count = 1);
    outcomecounts now() const;

private:
    mutable std::mutex m_;
    outcomecounts counts_;  // guarded by m_
};

// The program's one board.
outcomeboard& outcomes();

}  // namespace velt
