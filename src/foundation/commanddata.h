// The records that travel in worker commands and their answers (foundation/workercommands.h):
// plain data every part may hold, defined once here below all of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/clock.h"

namespace velt {

// An IPv4 address, one number 0 to 255 per part.
using ipv4 = std::array<uint32_t, 4>;

// A device's network settings (ip_config.cfg).
struct ipconfig {
    ipv4 ip {};
    ipv4 subnet {};
    ipv4 gateway {};
    ipv4 dns {};
    bool dhcp = false;
    bool fromdevice = false;  // read from the device's ip_config.cfg (else these are no device values)
};

// A device's mail account and texts (mail_cfg.cfg).
struct mailconfig {
    std::string user, password, server, sender, recipient, copyrecipient, subject;
    std::string testtext;  // at most 49 characters
    bool fromdevice = false;  // read from the device's mail_cfg.cfg (else these are no device values)
};

// The device's mail notification flags: one per device error 0 to 29.
constexpr int mailflagcount = 30;

// One event of a device's FTP log file, as the file gives it (not checked for range yet).
struct logfilerecord {
    int day = 0, month = 0, year = 0;
    int hour = 0, minute = 0, second = 0;
    int p0 = 0;  // order of the event within its second
    int code = 0;
    int p1 = 0, p2 = 0, p3 = 0;
};

// Why a TCP connect ended before its device was read.
enum class connectproblem {
    unreachable,  // no connection at the address: unknown name, refused, or no answer
    rejected,     // a sampler's console that did not take the user and password
    notsampler,   // something answered at the address, but not as a sampler does
    failed,       // logged in, but the console did not go on as a sampler's does
    busy,         // the device is being read elsewhere (another reader holds its lock)
};

enum class reportkind { log, bottles, temperature, flow, voltage };
// datacsv: the log as data for analysis, one row per event with its value and unit (log only).
enum class reportformat { html, pdf, xls, csv, datacsv };

// Log view check boxes (filter bits 1, 2, 4, 8) all on.
constexpr int allevents = 15;

// One day report of the open device's memories.
struct reportrequest {
    reportkind kind = reportkind::log;
    reportformat format = reportformat::html;
    int day = 0, month = 0, year = 0;
    int days = 1;                          // log, temperature, voltage, flow: days from that day on
    int hour = 0, minute = 0, second = 0;  // bottles: the time of the stored set
    bool current = false;                  // bottles: the device's bottle registers
    bool reverse = false;                  // newest first
    int filter = allevents;                // log: event kinds; temperature: sensors
    int language = 0;                      // translation slot (0: German, the source texts); of an
                                           // HTML report, its diagram's legend
    bool semicolon = false;                // CSV separator
    clocktime made;                        // date and time of making
};

}  // namespace velt
