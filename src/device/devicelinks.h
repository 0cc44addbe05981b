// The two kinds of connection of the communicator (inside src/device only). Each owns its
// transport and holds what its protocol does its own way: how the memories are read and the
// registers written, what a device read covers, and the steps around a read that only one of
// them takes. Everything common runs in the communicator on the transport interface.
#pragma once

#include <span>
#include <vector>

#include "device/communicator.h"
#include "device/serialport.h"
#include "device/tcpclient.h"

namespace velt {

// One data memory area of a device read, into one of the communicator's three buffers.
struct communicator::readarea {
    enum buffer { log1, log2, bottles };
    std::uint32_t address, length;
    buffer into;
    const char* error;  // the status message when it cannot be read; nullptr: none
};

// What a device read covers over one link.
struct communicator::readplan {
    std::uint32_t registerbytes;  // read from address 0 of the register memory
    std::span<const readarea> areas;
    int attempts;          // per area
    bool registersonly;    // "reloadreg" reads the registers alone
    int refresh;           // the display refresh after a full read (-1: without end)
};

class communicator::link {
public:
    explicit link(communicator& c) : c_(c) {}
    virtual ~link() = default;
    link(const link&) = delete;
    link& operator=(const link&) = delete;

    virtual conntype type() const = 0;
    virtual transport& port() = 0;
    virtual bool read(memory m, std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> dest) = 0;
    virtual bool write(std::uint32_t reg, std::uint32_t count) = 0;
    virtual const readplan& plan() const = 0;

    // Before each device read.
    virtual void beforeread() {}
    // The registers of a read named the device.
    virtual void identified() {}
    // After the first read of a connection, good or not.
    virtual void firstreadended() {}
    // After the first full read of a connection succeeded.
    virtual void firstreaddone() {}

protected:
    communicator& c_;
};

// USB: the virtual serial port; binary answers from the collected stream.
class communicator::usblink final : public link {
public:
    using link::link;
    conntype type() const override { return conntype::usb; }
    transport& port() override { return serial; }
    bool read(memory m, std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> dest) override;
    bool write(std::uint32_t reg, std::uint32_t count) override { return c_.usbwrite(serial, reg, count); }
    const readplan& plan() const override;

    serialport serial;
};

// TCP: the console; answers in Base64 blocks, the session logged in and reconnected when stalled.
class communicator::tcplink final : public link {
public:
    using link::link;
    conntype type() const override { return conntype::tcp; }
    transport& port() override { return tcp; }
    bool read(memory m, std::uint32_t address, std::uint32_t length, std::span<std::uint8_t> dest) override;
    bool write(std::uint32_t reg, std::uint32_t count) override { return c_.tcpwrite(tcp, reg, count); }
    const readplan& plan() const override;
    void beforeread() override;
    void identified() override;
    void firstreadended() override;
    void firstreaddone() override;

    tcpclient tcp;
};

}  // namespace velt
