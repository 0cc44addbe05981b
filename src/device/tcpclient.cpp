#include "device/tcpclient.h"

#include <algorithm>

#include "device/devclock.h"
#include "device/netlink.h"
#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_{"tcpc"};
constexpr int ksendattempts = 1000;
constexpr int ksendretryms = 100;
}  // namespace

tcpclient::tcpclient() : lines_({kringstart, kringgrowth, kslots, 0}, log_) {}

tcpclient::~tcpclient() { closesocket(); }

void tcpclient::closesocket() {
    if (socket_ >= 0) net::close(socket_);
    socket_ = -1;
}

bool tcpclient::connect(const std::string& hostname, std::uint32_t portnum, bool quiet,
                        bool traffic) {
    if (!quiet) log_("connect to %s:%u", hostname.c_str(), portnum);
    reset();
    trafficflag = traffic;
    host = hostname.substr(0, khostmax);
    port = portnum;
    traffic_.clear();
    char line[400];
    if (trafficflag) {
        traffic_.start(devclock::nowms());
        std::snprintf(line, sizeof line, "connect to %s:%u", host.c_str(), port);
        traffic_.add(trafficdir::remark, line);
    }

    net::resolved addr;
    if (!net::resolve(host, addr)) {
        error = errorlookup;
        if (trafficflag) traffic_.add(trafficdir::remark, "error gethostbyname");
        if (!quiet) log_("connect error gethostbyname");
        return false;
    }
    ip = addr.ip;
    if (!quiet) {
        log_("name: %s ip: %s", addr.canonical.c_str(), ip.c_str());
        // The one line kept even without the traffic flag: it tells where a name led.
        std::snprintf(line, sizeof line, "name: %s ip: %s", addr.canonical.c_str(), ip.c_str());
        traffic_.add(trafficdir::remark, line);
    }

    int err = 0;
    socket_ = net::connect(addr, port, err);
    if (socket_ < 0) {
        error = err == net::kerrsocket ? errorsocket : errorconnect;
        const char* what = error == errorsocket ? "error socket" : "error connect";
        if (trafficflag) traffic_.add(trafficdir::remark, what);
        if (!quiet) log_("connect %s", what);
        return false;
    }
    connectedat = devclock::nowms();
    if (!quiet) log_("connected");
    if (trafficflag) traffic_.add(trafficdir::remark, "connected");
    connected = true;
    return true;
}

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
    std::uint32_t deadline = devclock::nowms() + timeout;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t chunk = std::min(ksendchunk, text.size() - done);
        bool sent = false;
        for (int attempt = 0; attempt < ksendattempts && !sent; ++attempt) {
            int err = 0;
            long n = net::send(socket_, text.data() + done, chunk, err);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                deadline = devclock::nowms() + timeout;
                sent = true;
                break;
            }
            if (err != net::kerrwouldblock) log_("error: %u %x", err, err);
            if (net::isconnectionlost(err)) break;
            if (static_cast<std::int32_t>(devclock::nowms() - deadline) > 0) break;
            net::waitwritable(socket_, ksendretryms);
        }
        if (!sent) {
            log_("error sending");
            disconnect();
            return false;
        }
    }
    bytesout += static_cast<std::uint32_t>(text.size());
    bytesoutf += static_cast<float>(text.size());
    if (!silent && trafficflag) traffic_.add(trafficdir::sent, text);
    return true;
}

bool tcpclient::sendline(std::string_view text, bool silent) {
    if (text.size() < konesendmax) {
        std::string joined(text);
        joined += lineend;
        return send(joined, false);
    }
    return send(text, silent) && send(lineend, true);
}

void tcpclient::poll() {
    std::uint8_t buf[kreadchunk];
    while (connected) {
        long n = net::receive(socket_, buf, sizeof buf);
        if (n < 0) break;  // nothing waiting
        if (n == 0) {
            disconnect();
            break;
        }
        for (long i = 0; i < n; ++i) receive(buf[i]);
    }
}

bool tcpclient::wait(int ms) {
    if (!connected) {
        devclock::sleepms(ms);
        return false;
    }
    return net::waitreadable(socket_, ms);
}

void tcpclient::receive(std::uint8_t byte) {
    ++bytesin;
    bytesinf += 1.0f;
    previousbyte = byte;
    std::string line;
    if (lines_.feed(static_cast<char>(byte), line) && trafficflag)
        traffic_.add(trafficdir::received, line);
    complete_.append(byte, log_);
}

bool tcpclient::getline(std::string& out, std::size_t size) {
    std::size_t cut = maxline > 0 ? maxline - 1 : 0;
    return lines_.getline(out, std::min(size, cut));
}

void tcpclient::reset() {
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
    maxline = kmaxline;
    lineend = "\r\n";
    trafficflag = keep;
}

}  // namespace velt
