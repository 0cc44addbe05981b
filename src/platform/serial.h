// Serial ports as the device link needs them: a list of the ports the system offers and a raw
// 115200 8N1 terminal that never blocks on reads.
//
// The only file pair of the device link that calls the operating system; a Windows build puts the
// COM API behind the same functions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/stopsignal.h"

namespace velt::platform {

// One port: `name` is what serialopen() takes, `target` the path behind it (by-id link, sysfs
// device path or the resolved link), empty when there is none.
struct serialportinfo {
    std::string name;
    std::string target;
};

// Ports that exist and open (ttyACM*, ttyUSB*, ttyS* with hardware behind them), then every path of
// the colon-separated VELTCONNECT_SERIAL_PORTS that exists.
std::vector<serialportinfo> listserialports();

// Linux names of serial devices worth listing: "ttyACM", "ttyUSB" or "ttyS" followed by digits.
bool isserialdevicename(const std::string& name);

using serialhandle = int;
constexpr serialhandle invalidserial = -1;

// Opens a port for exclusive raw use: 115200 baud, 8 data bits, no parity, one stop bit, no flow
// control, DTR and RTS on, no special characters. Reads return at once with what is waiting.
// On failure returns invalidserial and a reason in `error`.
serialhandle serialopen(const std::string& path, std::string& error);

void serialclose(serialhandle h);

// Writes all of `len` bytes (waiting up to `timeoutms` for the terminal to take them).
bool serialwrite(serialhandle h, const void* data, std::size_t len, int timeoutms = 5000);

// Reads what is waiting, up to `cap` bytes: > 0 bytes read, 0 nothing waiting, -1 the port failed
// (unplugged, or the peer of a pseudo-terminal went away).
long serialread(serialhandle h, void* buf, std::size_t cap);

// Waits up to `timeoutms` for bytes to read; true when some are waiting. A raised stop on
// `watch` (stopsignal.h) ends the wait early.
bool serialwait(serialhandle h, int timeoutms, stopwatchhandle watch = nostopwatch);

}  // namespace velt::platform
