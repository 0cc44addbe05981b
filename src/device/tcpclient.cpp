/*
 * Runs one TCP connection from a single thread. connect() resets the state, opens the socket and
 * sorts a failure into an error kind; send() pushes text out in chunks, while poll() takes bytes
 * in and gives each to receive() for the line queue and the raw collection. Faults in either
 * direction end in disconnect(), which leaves queued lines and collected bytes in place until
 * reset(). The connected flag guards these calls, and the traffic log is filled along the way.
 */
#include "device/tcpclient.h"

#include <algorithm>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/globals.h"
#include "platform/system.h"
#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_{"tcpc"};
constexpr int ksendattempts = 1000;
constexpr int ksendretryms = 100;
}  // namespace

tcpclient::tcpclient() : lines_({kringstart, kringgrowth, kslots, 0, klinelimit}, log_) {}

tcpclient::~tcpclient() { closesocket(); }

void tcpclient::closesocket() { socket_.close(); }

bool tcpclient::connect(const std::string& hostname, std::uint32_t portnum, bool quiet,
                        bool traffic) {
    if (!quiet) log_("connect to %s:%u", hostname.c_str(), portnum);
    reset();
    trafficflag = traffic;
    // The cut to 299 characters also lets the host fit the 400-byte line buffer together with its
    // text.
    host = hostname.substr(0, khostmax);
    port = portnum;
    traffic_.clear();
    char line[400];
    if (trafficflag) {
        traffic_.start(msnow());
        std::snprintf(line, sizeof line, "connect to %s:%u", host.c_str(), port);
        traffic_.add(trafficdir::remark, line);
    }

    platform::connectresult r =
        platform::tcpconnect(host, static_cast<int>(port), kconnecttimeout, "", platform::stopwatch());
    if (!r.sock) {
        // rfind with position 0 tests for a prefix: only an error text that begins this way counts
        // as a failed lookup.
        const bool lookup = r.err.text.rfind("cannot resolve", 0) == 0;
        // Running out of descriptors or buffers means no socket could be made; what is neither
        // this nor a lookup failure becomes errorconnect.
        const bool nosocket = r.err.code == EMFILE || r.err.code == ENFILE || r.err.code == ENOBUFS;
        error = lookup ? errorlookup : nosocket ? errorsocket : errorconnect;
        const char* what = lookup ? "error gethostbyname" : nosocket ? "error socket" : "error connect";
        if (trafficflag) traffic_.add(trafficdir::remark, what);
        if (!quiet) log_("connect %s (%s)", what, r.err.text.c_str());
        return false;
    }
    socket_ = std::move(*r.sock);
    ip = socket_.peerip();
    if (!quiet) log_("name: %s ip: %s", host.c_str(), ip.c_str());
    // The one line kept even without the traffic flag: it tells where a name led.
    std::snprintf(line, sizeof line, "name: %s ip: %s", host.c_str(), ip.c_str());
    traffic_.add(trafficdir::remark, line);
    connectedat = msnow();
    if (!quiet) log_("connected");
    if (trafficflag) traffic_.add(trafficdir::remark, "connected");
    connected = true;
    return true;
}

// Does nothing when not connected, so the failure paths and reset() can call it freely and the
// totals are logged once per connection.
void tcpclient::disconnect() {
    if (!connected) return;
    closesocket();
    connected = false;
    char line[80];
    std::snprintf(line, sizeof line, "disconnected in=%u out=%u", bytesin, bytesout);
    if (trafficflag) traffic_.add(trafficdir::remark, line);
    log_("%s", line);
}

bool tcpclient::send(std::string_view text, bool silent) {
    if (!connected) return false;
    const std::uint32_t timeout = sendtimeout ? sendtimeout : kdefaultsendtimeout;
    // The deadline moves on with each piece sent, so it limits a stall and not the whole send:
    // with 60000 ms, a peer taking some bytes every 50 s is kept.
    std::uint32_t deadline = msnow() + timeout;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t chunk = std::min(ksendchunk, text.size() - done);
        bool sent = false;
        // With waits of up to 100 ms, 1000 attempts bound the waiting for one piece to about 100
        // s, even when sendtimeout is longer.
        for (int attempt = 0; attempt < ksendattempts && !sent; ++attempt) {
            platform::ioresult io = socket_.sendsome(text.substr(done, chunk));
            if (io.status == platform::ioresult::ok && io.bytes > 0) {
                // The socket may take less than the chunk; the next round goes on from the first
                // byte not taken.
                done += io.bytes;
                deadline = msnow() + timeout;
                sent = true;
                break;
            }
            if (io.status == platform::ioresult::closed) break;
            if (io.status == platform::ioresult::error) {
                log_("error: %u %x", io.err.code, io.err.code);
                // Errors that do not mean a lost connection are tried again until the deadline or
                // the last attempt.
                if (platform::connectionlost(io.err)) break;
            }
            // The signed difference stays right when the millisecond counter wraps: 5 - 0xFFFFFFF0
            // is 21, so that deadline has passed.
            if (static_cast<std::int32_t>(msnow() - deadline) > 0 || !running) break;
            platform::pollone(socket_, platform::pollwrite, ksendretryms, platform::stopwatch());
        }
        if (!sent) {
            log_("error sending");
            disconnect();
            return false;
        }
    }
    // Counted only once the whole text is out; a send that fails halfway adds nothing to the
    // totals.
    bytesout += static_cast<std::uint32_t>(text.size());
    bytesoutf += static_cast<float>(text.size());
    if (!silent && trafficflag) traffic_.add(trafficdir::sent, text);
    return true;
}

bool tcpclient::sendline(std::string_view text, bool silent) {
    // Short text goes out joined with its line end in one send; from 10000 characters on, two
    // sends spare the copy.
    if (text.size() < konesendmax) {
        std::string joined(text);
        joined += lineend;
        return send(joined, false);
    }
    return send(text, silent) && send(lineend, true);
}

void tcpclient::poll() {
    std::string buf;
    std::size_t taken = 0;
    while (connected && taken < kpollmax && !complete_.full()) {
        buf.clear();
        std::size_t chunk = kreadchunk;
        // Never asks for more than the collection can still hold: with a limit of 70000 and 50000
        // collected, the chunk is 20000 and later bytes stay in the socket.
        if (complete_.collecting() && complete_.limit() != 0)
            chunk = std::min(chunk, complete_.limit() - complete_.size());
        platform::ioresult io = socket_.recvsome(buf, chunk);
        if (io.status == platform::ioresult::wouldblock) break;
        // An ok result without bytes is treated like a closed connection, which also keeps the
        // loop from spinning.
        if (io.status != platform::ioresult::ok || buf.empty()) {
            disconnect();  // the peer closed the connection (or it broke)
            break;
        }
        taken += buf.size();
        for (char c : buf) receive(static_cast<std::uint8_t>(c));
        // Tested after the whole chunk has been fed; the disconnect then ends the loop through
        // connected.
        if (lines_.overflowed()) {
            log_("line longer than %zu bytes from %s: connection dropped", klinelimit, host.c_str());
            if (trafficflag) traffic_.add(trafficdir::error, "line too long");
            disconnect();
        }
    }
}

bool tcpclient::wait(int ms) {
    if (!connected) {
        running.sleep(static_cast<std::uint32_t>(ms));
        return false;
    }
    return platform::pollone(socket_, platform::pollread, ms, platform::stopwatch());
}

void tcpclient::receive(std::uint8_t byte) {
    ++bytesin;
    // setreceived() changes bytesin alone, so bytesinf keeps counting from the last reset().
    bytesinf += 1.0f;
    previousbyte = byte;
    std::string line;
    // feed() stands before trafficflag in the condition because lines must be queued even when no
    // traffic is recorded.
    if (!binarymode && lines_.feed(static_cast<char>(byte), line) && trafficflag)
        traffic_.add(trafficdir::received, line);
    complete_.append(byte, log_);
}

bool tcpclient::getline(std::string& out, std::size_t size) {
    // A maxline of 0 gives a cut of 0 instead of wrapping to a huge size; the usual 500 gives 499.
    std::size_t cut = maxline > 0 ? maxline - 1 : 0;
    return lines_.getline(out, std::min(size, cut));
}

void tcpclient::reset() {
    // Must precede the zeroing of the counters, which disconnect() logs.
    disconnect();
    closesocket();
    lines_.reset();
    complete_.reset();
    traffic_.clear();
    const bool keep = trafficflag;
    connected = false;
    host.clear();
    port = 0;
    ip.clear();
    bytesin = bytesout = 0;
    bytesinf = bytesoutf = 0;
    connectedat = 0;
    sendtimeout = 0;
    previousbyte = 0;
    error = noerror;
    binarymode = false;
    maxline = kmaxline;
    lineend = "\r\n";
    trafficflag = keep;
}

}  // namespace velt
