// The FTP thread's work: its commands and the read sequence that synchronises a TCP-connected
// device after each connect.
//
// Commands (foundation/workercommands.h, posted to workers::ftp()):
//   cmd::ftpread    log in and run the read sequence; its ticket is answered when the sequence
//                   ends (postftpread posts it with the count of cancels of now)
//   cmd::sendfile   store a local file in the device's FTP root; answer: stored
//   cmd::resetwebserver   handed on to the communicator
//
// The read sequence runs one step per round of the thread, after the commands: configuration
// files, then the "LOG" listing, then one log file per round; at the end "lognewftpentries" goes
// to the data manager. A cancel (cancelftpread) ends the session at the next round, and a read
// still queued when it came never starts. Every read ends with one answer to its ticket: true when
// every changed log file was merged and saved (counted as outcome syncmerged, else syncfailed,
// for monitoring).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/textlines.h"
#include "ftp/ftpclient.h"
#include "ftp/ftpsync.h"
#include "foundation/workercommands.h"

namespace velt {

class ftpworker {
public:
    // The steps keep the numbers the read sequence is known by in the log: 1, 3, 4, 5, 10, then 2
    // for each line of the listing, and 0 when idle.
    enum class step : int { idle = 0, start = 1, listing = 2, ipconfig = 3, mailconfig = 4, configdone = 5, directory = 10 };

    static constexpr int directoryattempts = 50;
    static constexpr int connectattempts = 50;
    static constexpr size_t maxlinelength = 999;

    ftpworker();

    // The commands; a read keeps its answer until its sequence ends.
    void read(const cmd::ftpread& c, answer<bool> done);
    bool sendfile(std::string_view path);
    // One step of the read sequence (the thread's periodic work); true when it did something.
    bool periodic();

    step current() const { return step_; }
    ftpclient& client() { return client_; }
    ftpsync& sync() { return sync_; }

private:
    void read(const ftpdevice& device, uint64_t generation);
    void finish(bool merged);
    void ended(bool merged);
    void endsession();
    bool login(ftpclient& client);
    bool cancelled() const;
    void readdirectory();
    void nextlisting();

    ftpclient client_;
    ftpdevice device_;
    ftpsync sync_;
    bool loggedin_ = false;
    uint64_t generation_ = 0;  // the count of cancels this read was posted at
    int failures_ = 0;         // log files of this read that could not be merged
    step step_ = step::idle;
    answer<bool> answer_;  // of the read in progress
    std::string listing_;
    textlines listinglines_;  // the lines of listing_ not checked yet
};

// The FTP port of a device: the setting "ftpport" (21 when unset); a console port in the host
// text ("host:2323") does not carry over.
uint16_t ftpport();

// Registers the FTP thread's commands and periodic work with the worker machinery (before the
// worker threads start).
void registerftpthread();

// Cancels every FTP read posted so far: the communicator does so on every connect and
// disconnect, and the thread then ends the session of the previous device at its next round.
void cancelftpread();
// Posts a read to the FTP thread, to be cancelled by the next cancelftpread; its ticket answers
// when the read ended (true: every changed log file merged).
ticket<bool> postftpread(const ftpdevice& device);

}  // namespace velt
