// The commands of the worker threads (foundation/workers.h), one struct each: its fields, its
// `name` (log lines only), its `result` (the type its ticket answers with) and, where a log line
// should show them, its `logfields()`. Commands that carry passwords say `secret`: their log
// lines never show their fields. A struct a worker does not list cannot be posted to it.
//
// Communicator (device link): connect, disconnect, reload, reloadreg, sendprogs,
// loadsavedprogram, writeregsptr, setcurrentdevicename, setpctime, reboot, restartusb,
// resetwebserver, changeuserpass, key, uploadfirmwaretextfiles.
// Data manager (the open device's data and reports): devdata, regdata, openoffline,
// setcurrentdevicename, getdatalist, checkentry, saveandinformui, resetnewentries,
// lognewftpentries, getprograminfo, getprogramactivestatus, saveprogs, loadsavedprogram,
// readipconfig, readmailconfig, getipconfig, setipconfig, setdhcp, getmailconfig, setmailflags,
// report.
// FTP thread: ftpread, sendfile, resetwebserver (handed on to the communicator).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/commanddata.h"
#include "foundation/commandqueue.h"
#include "foundation/ticket.h"

namespace velt::cmd {

// The name of a command as a template argument.
template <size_t N>
struct commandname {
    constexpr commandname(const char (&s)[N]) { std::copy_n(s, N, text); }
    char text[N];
};

// A command without fields: its name and the type of its answer.
template <commandname Name, typename Result>
struct bare {
    static constexpr std::string_view name{Name.text, sizeof(Name.text) - 1};
    using result = Result;
};

// --- device link ---

// How a connect ended: ok when the device was read (or was connected already), else why a TCP
// login failed when it is known; with the tickets of what the read handed on: the merge of its
// data by the data manager and, after a TCP read, the FTP read (empty when there was none).
struct connectresult {
    bool ok = false;
    std::optional<connectproblem> problem;
    ticket<bool> merge;
    ticket<bool> sync;
};

struct connect {
    static constexpr std::string_view name = "connect";
    static constexpr bool secret = true;
    using result = connectresult;
    enum class via { usb, tcp };
    via link = via::usb;
    std::string host, user, password;  // TCP only
    bool traffic = false;              // TCP: write the traffic log
};

struct disconnect : bare<"disconnect", done> {};
struct reload : bare<"reload", bool> {};
struct reloadreg : bare<"reloadreg", bool> {};
struct sendprogs : bare<"sendprogs", bool> {};
// 1350 registers (2700 bytes, low byte first) into the program area; both the data manager's
// record and the device link's image take it.
struct loadsavedprogram {
    static constexpr std::string_view name = "loadsavedprogram";
    using result = bool;
    memblock program;
};
// `count` registers from `first`, values low byte first (2 * count bytes), written to the device.
struct writeregsptr {
    static constexpr std::string_view name = "writeregsptr";
    using result = bool;
    uint32_t first = 0, count = 0;
    memblock values;
    std::string logfields() const { return std::to_string(first) + "," + std::to_string(count); }
};
// Both the data manager and the device link take it.
struct setcurrentdevicename {
    static constexpr std::string_view name = "setcurrentdevicename";
    using result = bool;
    std::string devicename;
    std::string logfields() const { return devicename; }
};
struct setpctime : bare<"setpctime", bool> {};
struct reboot : bare<"reboot", done> {};
struct restartusb : bare<"restartusb", done> {};
// The FTP thread takes it too and hands it on to the device link.
struct resetwebserver : bare<"resetwebserver", done> {};
struct changeuserpass {
    static constexpr std::string_view name = "changeuserpass";
    static constexpr bool secret = true;
    using result = bool;
    std::string user, password;
};
struct key {
    static constexpr std::string_view name = "key";
    using result = bool;
    std::string keyname;
    std::string logfields() const { return keyname; }
};
struct uploadfirmwaretextfiles : bare<"uploadfirmwaretextfiles", done> {};

// --- data manager ---

// A whole device read: registers (40000 bytes), log area 1 (49152), log area 2 (32768), bottle
// and program-start area (65536). Answer: merged and every file written.
struct devdata {
    static constexpr std::string_view name = "devdata";
    using result = bool;
    std::string serial;
    std::vector<memblock> blocks;
    std::string logfields() const { return serial; }
};
// The registers alone (40000 bytes). Answer: saved.
struct regdata {
    static constexpr std::string_view name = "regdata";
    using result = bool;
    std::string serial;
    memblock registers;
    std::string logfields() const { return serial; }
};
// Opens the saved data of a device. Answer: its folder opened.
struct openoffline {
    static constexpr std::string_view name = "openoffline";
    using result = bool;
    std::string serial;
    std::string logfields() const { return serial; }
};
// The days with data, newest first: "%02d-%02d-%04d\n" (month, day, year); for bottles
// "%02d-%02d-%04d %02d:%02d:%02d\n", headed by "|aktuell|\n" with the current set.
struct getdatalist {
    static constexpr std::string_view name = "getdatalist";
    using result = std::string;
    enum class list { days, bottles, bottleswithcurrent };
    list which = list::days;
};
// One event of an FTP log file for the open device of that serial (checked there for range).
struct checkentry {
    static constexpr std::string_view name = "checkentry";
    using result = done;
    std::string serial;
    logfilerecord record;
    std::string logfields() const {
        std::string f = serial;
        for (int v : {record.day, record.month, record.year, record.hour, record.minute, record.second, record.p0,
                      record.code, record.p1, record.p2, record.p3})
            f += "," + std::to_string(v);
        return f;
    }
};
// Saves the days changed by checkentry. Answer: the open device is that serial (any device when
// empty) and every day was saved.
struct saveandinformui {
    static constexpr std::string_view name = "saveandinformui";
    using result = bool;
    std::string serial;
    std::string logfields() const { return serial; }
};
struct resetnewentries : bare<"resetnewentries", done> {};
struct lognewftpentries : bare<"lognewftpentries", done> {};
// The HTML description of program 1 to 12.
struct getprograminfo {
    static constexpr std::string_view name = "getprograminfo";
    using result = std::string;
    int program = 1;
    std::string logfields() const { return std::to_string(program); }
};
struct getprogramactivestatus {
    static constexpr std::string_view name = "getprogramactivestatus";
    using result = bool;
    int program = 1;
    std::string logfields() const { return std::to_string(program); }
};
// Packs the program data into a memfile. Answer: its name; empty when none was stored.
struct saveprogs : bare<"saveprogs", std::string> {};
// Read the configuration files of the device folder into the record.
struct readipconfig : bare<"readipconfig", done> {};
struct readmailconfig : bare<"readmailconfig", done> {};
struct ipview {
    ipconfig ip;
    ipv4 assigned {};  // what the DHCP server gave the device (registers 320 to 323)
};
struct getipconfig : bare<"getipconfig", ipview> {};
struct setipconfig {
    static constexpr std::string_view name = "setipconfig";
    using result = done;
    ipconfig ip;
};
// Answer: the DHCP-assigned address.
struct setdhcp {
    static constexpr std::string_view name = "setdhcp";
    using result = ipv4;
    bool on = false;
    std::string logfields() const { return on ? "1" : "0"; }
};
struct mailview {
    mailconfig mail;
    std::array<bool, mailflagcount> flags {};  // notify on device error n
};
struct getmailconfig : bare<"getmailconfig", mailview> {};
// Sets or clears the notification flags; `keep` leaves one as it is. Answer: the 30 flag
// registers as they are now.
struct setmailflags {
    static constexpr std::string_view name = "setmailflags";
    enum class change : uint8_t { keep, off, on };
    using result = std::array<uint16_t, mailflagcount>;
    std::array<change, mailflagcount> flags {};
};
// A day report. `picture` names the memfile that receives an HTML report's diagram as PNG (the
// caller's own name, removed when the day has none). Answer: the HTML fragment, or the name of
// the memfile that holds the file (empty when it could not be stored), and whether a diagram
// was drawn.
struct reportanswer {
    std::string text;
    bool drawn = false;
};
struct report {
    static constexpr std::string_view name = "report";
    using result = reportanswer;
    reportrequest rq;
    std::string picture;
    std::string logfields() const {
        return std::to_string(int(rq.kind)) + "," + std::to_string(int(rq.format)) + "," + std::to_string(rq.day) + "," +
               std::to_string(rq.month) + "," + std::to_string(rq.year);
    }
};

// --- FTP thread ---

// Log in and run the read sequence of a TCP-connected device. Answer, once the sequence ended:
// every changed log file was merged and saved. `cancels` is the count of cancels when it was
// posted (a later cancel ends it); without it, it starts as of now.
struct ftpread {
    static constexpr std::string_view name = "read";
    static constexpr bool secret = true;
    using result = bool;
    std::string host, user, password, serial;
    std::optional<uint64_t> cancels;
};
// Store that local file in the device's FTP root. Answer: stored.
struct sendfile {
    static constexpr std::string_view name = "sendfile";
    using result = bool;
    std::string path;
    std::string logfields() const { return path; }
};

}  // namespace velt::cmd
