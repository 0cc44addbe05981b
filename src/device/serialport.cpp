/*
 * Drives one serial connection through the platform's serial calls. open() clears the previous
 * state and gets a handle; poll() then reads chunks and passes them byte by byte to receive(),
 * which fills the line queue read by getline() and the raw collection. A failed read or write
 * closes the port, and the loops and calls check the connected flag to stop there.
 */
#include "device/serialport.h"

#include "foundation/globals.h"
#include "platform/system.h"

namespace velt {

namespace {
const logmodule log_{"ser "};

std::string firstword(const std::string& line) { return line.substr(0, line.find(' ')); }
}  // namespace

serialport::serialport() : lines_({kringsize, 0, kslots, klinecut}, log_) {}

serialport::~serialport() { close(); }

std::string serialport::listports() {
    std::string out;
    for (const platform::serialportinfo& p : platform::listserialports()) {
        log_("found serial port: %s", p.name.c_str());
        out += p.name;
        if (!p.target.empty()) out += " " + p.target;
        out += "\n";
    }
    return out;
}

bool serialport::openpath(const std::string& path, const std::string& portline) {
    std::string why;
    handle_ = platform::serialopen(path, why);
    if (handle_ == platform::invalidserial) {
        log_("error opening %s (%s): %s", portline.c_str(), path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// For a line "A B" the port is tried as "A" first and then as "B"; a line without a space has no
// second try.
bool serialport::open(const std::string& portline) {
    log_("connect to %s", portline.c_str());
    reset();
    std::string path = firstword(portline);
    if (!openpath(path, portline)) {
        std::size_t sp = portline.find(' ');
        if (sp == std::string::npos) return false;
        if (!openpath(portline.substr(sp + 1), portline)) return false;
    }
    name = portline.substr(0, knamemax);
    log_("connected fd=%d", handle_);
    connected = true;
    return true;
}

// May be called repeatedly: without a handle it does nothing. Name, counters and queued lines stay
// until reset().
void serialport::close() {
    if (handle_ == platform::invalidserial) return;
    platform::serialclose(handle_);
    log_("disconnected in=%u out=%u fd=%d", bytesin, bytesout, handle_);
    handle_ = platform::invalidserial;
    connected = false;
}

bool serialport::write(std::string_view text, bool silent) {
    if (!connected) return false;
    if (!platform::serialwrite(handle_, text.data(), text.size())) {
        log_("error sending");
        close();
        return false;
    }
    bytesout += static_cast<std::uint32_t>(text.size());
    return true;
}

bool serialport::sendline(std::string_view text, bool silent) {
    return write(text, silent) && write(lineend, true);
}

void serialport::poll() {
    std::uint8_t buf[kreadchunk];
    while (connected) {
        // 0 means nothing is waiting and a negative value an error; a full chunk simply leads to
        // another read.
        long n = platform::serialread(handle_, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            log_("error reading");
            close();
            break;
        }
        for (long i = 0; i < n; ++i) receive(buf[i]);
    }
}

bool serialport::wait(int ms) {
    if (!connected) {
        // Sleeping here keeps a caller that loops on wait() from spinning while the port is
        // closed.
        running.sleep(static_cast<std::uint32_t>(ms));
        return false;
    }
    return platform::serialwait(handle_, ms, platform::stopwatch());
}

void serialport::receive(std::uint8_t byte) {
    ++bytesin;
    // Binary mode skips only the line queue; the raw collection is offered every byte in either
    // mode.
    if (!binarymode) {
        std::string line;
        lines_.feed(static_cast<char>(byte), line);
    }
    complete_.append(byte, log_);
}

bool serialport::getline(std::string& out, std::size_t size) {
    return lines_.getline(out, std::min(size, klinecut));
}

void serialport::reset() {
    // Closing comes first because close() logs the byte counters that are zeroed below.
    close();
    lines_.reset();
    complete_.reset();
    connected = false;
    name.clear();
    bytesin = bytesout = 0;
    binarymode = false;
    lineend = "\r\n";
}

}  // namespace velt
