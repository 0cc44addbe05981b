// A file opened for sending over a socket: opened and its status taken once (off the thread
// that does the socket work), then sent in pieces straight from the system's file cache where
// the system can (sendfile), by reading and sending where it cannot.
//
//   auto f = platform::sendablefile::open(path);     // nullptr: missing or no regular file
//   auto r = f->sendto(sock, offset, f->status().size - offset);
//   // r.status ok and r.bytes 0 before the end: the file got shorter since the open
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/socket.h"

namespace velt::platform {

class sendablefile {
public:
    static std::unique_ptr<sendablefile> open(const std::string& path);
    ~sendablefile();
    sendablefile(const sendablefile&) = delete;
    sendablefile& operator=(const sendablefile&) = delete;

    // The status at the open: what a reply's length is taken from.
    const filestatus& status() const { return status_; }
    // Sends at most max bytes from offset; never blocks (wouldblock when the socket is full).
    ioresult sendto(const socket& s, uint64_t offset, size_t max) const;

private:
    sendablefile(int handle, const filestatus& st) : handle_(handle), status_(st) {}
    int handle_ = -1;
    filestatus status_;
};

}  // namespace velt::platform
