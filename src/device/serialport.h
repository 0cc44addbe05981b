// The USB transport: the sampler's virtual serial port, read by polling from the owning thread.
//
// Received bytes are cut into lines (linequeue) unless binary mode is on, and collected raw in the
// completebuf while collecting. No thread, callback or lock of its own: one thread uses a record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/collectbuf.h"
#include "device/linequeue.h"
#include "device/transport.h"
#include "platform/serial.h"

namespace velt {

class serialport : public transport {
public:
    static constexpr std::size_t kringsize = 5000;
    static constexpr std::size_t kslots = 10000;
    static constexpr std::size_t klinecut = 499;
    static constexpr std::size_t kreadchunk = 5000;
    static constexpr std::size_t knamemax = 299;

    serialport();
    ~serialport() override;
    serialport(const serialport&) = delete;
    serialport& operator=(const serialport&) = delete;

    // One line per port: the name to open, a space and the path behind it, then "\n".
    static std::string listports();

    // Opens the port named by the first word of a line of listports(); when that fails, the path
    // after it is tried once more.
    bool open(const std::string& portline);
    void close() override;
    bool isopen() const override { return connected; }

    bool write(std::string_view text, bool silent = false) override;
    // The text and then the line end; stops after the first failure.
    bool sendline(std::string_view text, bool silent = false) override;

    // Reads everything waiting and feeds it to the line queue and the completebuf.
    void poll() override;
    // Waits up to `ms` for bytes to arrive (sleeps when not connected); true when some wait.
    bool wait(int ms) override;

    // Oldest line cut to min(size, 499) characters; false when none is queued.
    bool getline(std::string& out, std::size_t size = klinecut) override;
    std::size_t queuedlines() const { return lines_.queued(); }

    void startcollecting() { complete_.start(); }
    collectbuf& completebuf() override { return complete_; }
    std::uint32_t received() const override { return bytesin; }
    void setreceived(std::uint32_t bytes) override { bytesin = bytes; }
    std::string describe() const override { return name; }

    void reset();

    bool connected = false;
    std::string name;
    std::uint32_t bytesin = 0;
    std::uint32_t bytesout = 0;
    bool binarymode = false;
    std::string lineend = "\r\n";

private:
    void receive(std::uint8_t byte);
    bool openpath(const std::string& path, const std::string& portline);

    platform::serialhandle handle_ = platform::invalidserial;
    linequeue lines_;
    collectbuf complete_;
};

}  // namespace velt
