// The TCP transport: the device's console (and, for the FTP client, its control and data
// connections), read by polling from the owning thread.
//
// Connect and send block (name lookup, connect, a send that makes no progress for up to the send
// time-out); everything else returns at once. Received bytes are cut into lines (linequeue, ring
// growing by 10000 bytes, 1000 lines kept) unless binary mode is on, and collected raw in the
// completebuf while collecting. With the traffic flag set, the connection's traffic is recorded
// in the traffic log.
//
// What a peer sends is bounded while it arrives: a line longer than klinelimit is a fault of the
// connection, which is then dropped (lineoverflow() tells); a completebuf with a limit stops the
// poll at it, leaving the rest unread; and one poll takes at most kpollmax bytes, so that a
// peer that never stops sending cannot hold the owning thread. Waits, connects and stalled
// sends end when the program stops (platform/stopsignal.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/collectbuf.h"
#include "device/linequeue.h"
#include "device/trafficlog.h"
#include "device/transport.h"
#include "platform/socket.h"

namespace velt {

class tcpclient : public transport {
public:
    static constexpr std::size_t kringstart = 10000;
    static constexpr std::size_t kringgrowth = 10000;
    static constexpr std::size_t kslots = 1000;
    static constexpr std::size_t kmaxline = 500;
    // Console lines are at most a few hundred characters (a block answer is about 700) and are
    // never read past 9999: a line that reaches this is not the device's.
    static constexpr std::size_t klinelimit = 32768;
    static constexpr std::size_t kpollmax = 16 * 50000;
    static constexpr std::size_t kreadchunk = 50000;
    static constexpr std::size_t ksendchunk = 65536;
    static constexpr std::uint32_t kdefaultsendtimeout = 60000;
    static constexpr std::size_t konesendmax = 10000;
    static constexpr std::size_t khostmax = 299;
    static constexpr std::uint32_t kconnecttimeout = 10000;

    enum connecterror { noerror = 0, errorsocket = 1, errorlookup = 2, errorconnect = 3 };

    tcpclient();
    ~tcpclient() override;
    tcpclient(const tcpclient&) = delete;
    tcpclient& operator=(const tcpclient&) = delete;

    // Resolves `host` (first IPv4 address) and connects (giving up after 10 s). `quiet` keeps the module log silent;
    // `traffic` records this connection in the traffic log.
    bool connect(const std::string& host, std::uint32_t port, bool quiet = false,
                 bool traffic = false);
    void disconnect();
    void close() override { disconnect(); }
    bool isopen() const override { return connected; }

    // Sends all of `text`; a send that fails or makes no progress within the send time-out
    // disconnects. `silent` keeps the text out of the traffic log.
    bool send(std::string_view text, bool silent = false);
    bool write(std::string_view text, bool silent = false) override { return send(text, silent); }
    bool sendline(std::string_view text, bool silent = false) override;

    // Reads everything waiting; a peer that closed the connection disconnects (queued lines stay).
    void poll() override;
    // Waits up to `ms` for bytes to arrive (sleeps when not connected); true when some wait.
    bool wait(int ms) override;

    // Oldest line cut to min(size, maxline - 1) characters; false when none is queued.
    bool getline(std::string& out, std::size_t size = 9999) override;
    std::size_t queuedlines() const { return lines_.queued(); }

    void startcollecting() { complete_.start(); }
    // A line longer than klinelimit arrived; the connection was dropped for it.
    bool lineoverflow() const { return lines_.overflowed(); }
    collectbuf& completebuf() override { return complete_; }
    trafficlog& traffic() { return traffic_; }

    std::uint32_t received() const override { return bytesin; }
    void setreceived(std::uint32_t bytes) override { bytesin = bytes; }
    void noteerror(std::string_view text) override {
        if (trafficflag) traffic_.add(trafficdir::error, text);
    }
    std::string describe() const override { return host; }

    // Closes and forgets everything except the traffic flag.
    void reset();

    bool connected = false;
    std::string host;
    std::uint32_t port = 0;
    std::string ip;
    std::uint32_t bytesin = 0, bytesout = 0;
    float bytesinf = 0, bytesoutf = 0;
    std::uint32_t connectedat = 0;
    std::uint32_t sendtimeout = 0;  // ms, 0 means 60000
    std::uint8_t previousbyte = 0;
    bool trafficflag = false;
    // Received bytes form no lines (a data connection); reset clears it.
    bool binarymode = false;
    int error = noerror;
    std::size_t maxline = kmaxline;
    std::string lineend = "\r\n";

private:
    void receive(std::uint8_t byte);
    void closesocket();

    platform::socket socket_;
    linequeue lines_;
    collectbuf complete_;
    trafficlog traffic_;
};

}  // namespace velt
