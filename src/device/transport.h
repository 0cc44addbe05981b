// What the serial port and the TCP console have in common: the bytes of one device connection.
//
// Sent text goes out as it stands or as a line; received bytes become text lines for the console
// protocol and, while collecting, one raw stream for binary answers. Everything is polled from the
// one thread that owns the connection: wait() sleeps until bytes arrive (or the time is up), poll()
// takes them in. How a connection is opened differs (a port line, a host) and stays with each kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/collectbuf.h"

namespace velt {

class transport {
public:
    static constexpr std::size_t kdrainline = 9999;
    // Console answers are read as lines of up to 499 characters.
    static constexpr std::size_t kconsoleline = 499;
    // Empty lines sent to wake a console before the first command.
    static constexpr int kwakelines = 3;

    virtual ~transport() = default;

    virtual bool isopen() const = 0;
    virtual void close() = 0;

    // The text without a line end; a failed send closes the connection. `silent` keeps the text
    // out of a traffic log.
    virtual bool write(std::string_view text, bool silent) = 0;
    // The text and the line end.
    virtual bool sendline(std::string_view text, bool silent) = 0;

    // Takes in everything waiting.
    virtual void poll() = 0;
    // Waits up to `ms` for bytes to arrive (sleeps when closed); true when some wait.
    virtual bool wait(int ms) = 0;
    // The oldest queued line, cut to at most `size` characters (and the transport's own limit).
    virtual bool getline(std::string& out, std::size_t size) = 0;

    // Takes in what is waiting and throws every queued line away.
    void drainlines() {
        poll();
        std::string line;
        while (getline(line, kdrainline)) {
        }
    }

    // The raw collection of received bytes (binary answers).
    virtual collectbuf& completebuf() = 0;

    // Bytes received since the counter was last set (the speed shown while a device is read).
    virtual std::uint32_t received() const = 0;
    virtual void setreceived(std::uint32_t bytes) = 0;

    // An error of the protocol above, kept in the connection's traffic log when it has one.
    virtual void noteerror(std::string_view /*text*/) {}

    // What the connection leads to, for log lines: the port line or the host.
    virtual std::string describe() const = 0;
};

}  // namespace velt
