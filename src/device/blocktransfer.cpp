// Binary reads and register writes over both transports, with the TCP read's window of three
// requests, its re-request and reconnect rules, and the progress of a device read as numbers.
#include <algorithm>
#include <cstring>

#include "device/blockframe.h"
#include "device/communicator.h"
#include "device/cyclepacer.h"
#include "device/devicelinks.h"
#include "device/devtext.h"
#include "foundation/statusmessages.h"
#include "foundation/globals.h"
#include "foundation/text.h"
#include "device/outlets.h"

namespace velt {

namespace {

const logmodule log_{"comm"};

constexpr int kusbreadcycles = 3000;     // 30 s
constexpr int kusbsilentcycles = 500;    // 5 s when the port never sent anything
constexpr int kwritecycles = 500;        // 5 s
constexpr int kwritereconnectevery = 100;
constexpr std::size_t kwriteanswermax = 9000;
constexpr int kwriteattempts = 4;
constexpr int kreconnectattempts = 5;
constexpr std::size_t kanswerline = 9999;

// TCP read
constexpr std::size_t kwindow = 3;
constexpr int kidlefail = 3000;          // 30 s without a good block
constexpr int kidlereconnect = 1500;     // 15 s
constexpr int kidlerelax = 50;           // re-request the last few blocks
constexpr int kidlereset = 200;          // re-request everything outstanding
constexpr int kidleresetfirst = 101;
constexpr int kidleresetlast = 1499;
constexpr std::size_t kfewmissing = 3;
constexpr std::size_t kmanyblocks = 10;

// Memory selectors: raw answers over USB, Base64 blocks over TCP.
constexpr int kusbregmemory = 1, kusbdatamemory = 2;
constexpr int ktcpregmemory = 3, ktcpdatamemory = 4;

enum blockstate : std::uint8_t { notrequested = 0, requested = 1, received = 2 };

}  // namespace

bool communicator::readmemory(memory m, std::uint32_t address, std::uint32_t length,
                              std::span<std::uint8_t> dest) {
    return link_ && link_->read(m, address, length, dest);
}

bool communicator::usblink::read(memory m, std::uint32_t address, std::uint32_t length,
                                 std::span<std::uint8_t> dest) {
    return c_.usbread(serial, m == memory::registers ? kusbregmemory : kusbdatamemory, address, length, dest);
}

bool communicator::tcplink::read(memory m, std::uint32_t address, std::uint32_t length,
                                 std::span<std::uint8_t> dest) {
    return c_.tcpread(tcp, m == memory::registers ? ktcpregmemory : ktcpdatamemory, address, length, dest);
}

bool communicator::usbread(serialport& serial, int selector, std::uint32_t address, std::uint32_t length,
                           std::span<std::uint8_t> dest) {
    if (dest.size() < length) return false;
    collectbuf& cb = serial.completebuf();
    cb.clear();
    if (!serial.sendline(blockframe::readrequest(selector, address, length))) return false;

    bool done = false;
    auto check = [&] {
        serial.poll();
        return usbfindanswer(serial, length, dest, done);
    };
    cyclepacer pacer;
    for (int cycle = 0; cycle < kusbreadcycles; ++cycle) {
        if (stopping()) return false;
        // Until `length` bytes are in, the answer cannot be complete: look once per cycle.
        if (pacer.wait(serial, check, cb.size() >= length)) return done;
        reportprogress(static_cast<std::uint32_t>(std::min<std::size_t>(cb.size(), length)));
        if (serial.bytesin == 0 && cycle > kusbsilentcycles) return false;
    }
    return false;
}

// Checks the collected stream for the complete answer; true once it has been taken (`done`
// tells whether it was good). A bad checksum empties the collection and waits on.
bool communicator::usbfindanswer(serialport& serial, std::uint32_t length, std::span<std::uint8_t> dest,
                                 bool& done) {
    collectbuf& cb = serial.completebuf();
    if (cb.size() < length) return false;
    blockframe::usbanswer a = blockframe::findusbanswer(cb.view(), length);
    if (a.status == blockframe::usbstatus::incomplete) return false;
    if (a.status == blockframe::usbstatus::badchecksum) {
        log_("checksum error %u %u", a.computed, a.received);
        cb.clear();
        return false;
    }
    std::memcpy(dest.data(), cb.data() + a.payload, length);
    cb.clear();
    done = true;
    return true;
}

bool communicator::reconnecttcp() {
    tcpclient& tcp = tcpsession()->tcp;
    statusmessages().add("|Fehler, erneut verbinden...|");
    const std::uint32_t bytes = tcp.bytesin;
    const bool traffic = tcp.trafficflag;
    tcp.disconnect();
    const std::string host = savedhost, user = saveduser, pass = savedpassword;
    for (int i = 0; i < kreconnectattempts && running; ++i) {
        if (tcplogin(host, user, pass, true, false, traffic)) {
            tcp.bytesin += bytes;
            return true;
        }
    }
    return false;
}

namespace {

using blockframe::kblockbytes;

// The blocks of one TCP read: which are asked for and which are in, and the window of requests
// in flight that keeps the device busy while its answers travel.
class tcpblocks {
public:
    tcpblocks(tcpclient& tcp, int selector, std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> dest)
        : tcp_(tcp), selector_(selector), address_(address), length_(length), dest_(dest),
          state_((length + kblockbytes - 1) / kblockbytes, notrequested), window_(std::min(kwindow, state_.size())),
          missing_(state_.size()) {}

    std::size_t count() const { return state_.size(); }
    std::size_t missing() const { return missing_; }
    std::uint32_t got() const { return got_; }  // bytes of the blocks in, each counted once
    bool allrequested() const { return std::find(state_.begin(), state_.end(), notrequested) == state_.end(); }

    // Keeps the window full, so the device's answer time overlaps.
    void request() {
        while (inflight_ < window_) {
            auto it = std::find(state_.begin(), state_.end(), notrequested);
            if (it == state_.end()) return;
            const std::size_t i = static_cast<std::size_t>(it - state_.begin());
            if (!tcp_.sendline(blockframe::readrequest(
                    selector_, address_ + static_cast<std::uint32_t>(kblockbytes * i), kblockbytes)))
                return;
            lastrequested_ = static_cast<long>(i);
            ++inflight_;
            *it = requested;
        }
    }

    // One request fewer in flight.
    void drop() {
        if (inflight_ > 0) --inflight_;
    }
    // After a reconnect nothing is in flight.
    void forgetflight() { inflight_ = 0; }

    // Every block asked for and not in is asked for again.
    void rerequest() {
        for (std::uint8_t& s : state_)
            if (s == requested) s = notrequested;
    }

    // Takes one line of the device: a good block lands in its place. True when the line was a
    // block at all, good or bad (the device is talking).
    bool take(const std::string& line) {
        const blockframe::block b = blockframe::parseblock(line);
        if (b.status == blockframe::blockstatus::notblock) return false;
        if (b.status == blockframe::blockstatus::badframe) return true;
        if (b.status == blockframe::blockstatus::badchecksum) {
            log_("checksum error %u %u", b.computed, b.received);
            return true;
        }
        drop();
        const std::uint64_t offset = static_cast<std::uint64_t>(b.address) - address_;
        const bool inside = b.address >= address_ && offset % kblockbytes == 0 && offset / kblockbytes < count();
        const long index = static_cast<long>(
            (static_cast<std::int64_t>(b.address) - static_cast<std::int64_t>(address_)) /
            static_cast<std::int64_t>(kblockbytes));
        if (!inside) {
            const std::string text = strprintf("block error: adr=%x adrr=%x blk=%ld/%zu cnt=%u", address_, b.address,
                                               index, count() - 1, length_);
            log_("%s", text.c_str());
            tcp_.noteerror(text);
            drop();
            return true;
        }
        if (index == lastrequested_) {
            // The newest request was answered: older ones still open are answered or lost.
            drop();
            drop();
        } else {
            lastrequested_ = -1;
        }
        std::memcpy(dest_.data() + offset, b.data.data(), kblockbytes);
        std::uint8_t& state = state_[static_cast<std::size_t>(index)];
        if (state == received) {
            log_("double block read %ld", index);
            tcp_.noteerror(strprintf("double block read %ld", index));
        } else {
            --missing_;
            got_ += kblockbytes;
        }
        state = received;
        return true;
    }

private:
    tcpclient& tcp_;
    const int selector_;
    const std::uint32_t address_, length_;
    const std::span<std::uint8_t> dest_;
    std::vector<std::uint8_t> state_;  // a blockstate per block
    const std::size_t window_;
    std::size_t inflight_ = 0, missing_;
    std::uint32_t got_ = 0;
    long lastrequested_ = -1;
};

}  // namespace

bool communicator::tcpread(tcpclient& tcp, int selector, std::uint32_t address, std::uint32_t length,
                           std::span<std::uint8_t> dest) {
    const std::size_t count = (length + kblockbytes - 1) / kblockbytes;
    if (count == 0 || count > kmaxblocks || dest.size() < count * kblockbytes) {
        log_("read of %u bytes does not fit its buffer of %zu", length, dest.size());
        return false;
    }
    tcp.drainlines();
    tcpblocks blocks(tcp, selector, address, length, dest);
    int idle = 0;  // cycles without a block line
    auto lines = [&] {
        tcp.poll();
        std::string line;
        while (tcp.getline(line, kanswerline))
            if (blocks.take(line)) idle = 0;
        if (blocks.missing() == 0) return true;
        blocks.request();
        return false;
    };

    cyclepacer pacer;
    while (idle < kidlefail) {
        if (stopping()) return false;
        blocks.request();
        if (pacer.wait(tcp, lines)) return true;
        reportprogress(std::min(blocks.got(), length));
        // A quiet device: ask again for the last few blocks, then for everything outstanding,
        // then reconnect.
        if (idle > 0 && idle % kidlerelax == 0 && blocks.missing() < kfewmissing && count > kmanyblocks) {
            blocks.rerequest();
            blocks.drop();
        }
        if (idle % kidlereset == 0 && idle >= kidleresetfirst && idle <= kidleresetlast) {
            if (blocks.allrequested()) blocks.rerequest();
            blocks.drop();
        }
        if (idle == kidlereconnect) {
            blocks.rerequest();
            blocks.forgetflight();
            outlets::peer().hideprogress();
            if (!reconnecttcp()) return false;
            pacer.restart();
        }
        ++idle;
    }
    return false;
}

bool communicator::usbwrite(serialport& serial, std::uint32_t reg, std::uint32_t count) {
    const std::uint32_t adr = reg * 2, len = count * 2;
    if (count == 0 || reg + count > kregisters) return false;
    const std::string expected = blockframe::writtenanswer(adr, len);
    if (!serial.sendline(blockframe::writerequest(adr, {image_.data() + adr, len}))) return false;
    collectbuf& cb = serial.completebuf();
    cb.clear();
    bool toolong = false;
    auto check = [&] {
        serial.poll();
        if (cb.size() > kwriteanswermax) {
            toolong = true;
            return true;
        }
        return devtext::contains(cb.view(), expected);
    };
    cyclepacer pacer;
    for (int cycle = 0; cycle < kwritecycles && running; ++cycle) {
        if (pacer.wait(serial, check)) {
            cb.clear();
            return !toolong;
        }
    }
    cb.clear();
    return false;
}

bool communicator::tcpwrite(tcpclient& tcp, std::uint32_t reg, std::uint32_t count) {
    const std::uint32_t adr = reg * 2, len = count * 2;
    if (count == 0 || reg + count > kregisters) return false;
    const std::string expected = blockframe::writtenanswer(adr, len);
    const std::string line = blockframe::writerequest(adr, {image_.data() + adr, len});
    tcp.sendline(" ");
    tcp.sendline(" ");
    tcp.sendline(line);
    auto check = [&] {
        tcp.poll();
        std::string l;
        while (tcp.getline(l, kanswerline))
            if (devtext::contains(l, expected)) return true;
        return false;
    };
    cyclepacer pacer;
    for (int cycle = 1; cycle <= kwritecycles && running; ++cycle) {
        if (pacer.wait(tcp, check)) return true;
        if (cycle % kwritereconnectevery == 0 && cycle < kwritecycles) {
            if (!reconnecttcp()) return false;
            tcp.sendline(line);
            pacer.restart();
        }
    }
    return false;
}

bool communicator::writeregisters(std::uint32_t reg, std::uint32_t count) {
    for (int attempt = 0; attempt < kwriteattempts && running; ++attempt) {
        if (link_ && link_->write(reg, count)) return true;
    }
    statusmessages().add("|Fehler| %u |Register schreiben ab | %u", count, reg);
    return false;
}

void communicator::startprogress() {
    progress_ = progressstate{};
    progress_.on = true;
    progress_.start = msnow();
}

void communicator::beginreadprogress(std::uint32_t total) {
    progress_.total = total;
    progress_.done = progress_.reported = 0;
    progress_.readstart = msnow();
}

void communicator::reportprogress(std::uint32_t partial) {
    if (!progress_.on || cancelconnect || progress_.total == 0) return;
    const std::uint32_t now = std::min(progress_.total, progress_.done + partial);
    progress_.reported = std::max(progress_.reported, now);
    outlets::peer().progress({progress_.reported, progress_.total, link_ ? link_->port().received() : 0,
                              msnow() - progress_.readstart});
}

void communicator::readin(std::uint32_t length) {
    progress_.done += length;
    reportprogress(0);
}

void communicator::endprogress() {
    outlets::peer().hideprogress();
    progress_.on = false;
}

}  // namespace velt
