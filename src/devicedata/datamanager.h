// The data manager's command table and state: the one open device record and the flags the
// pages poll. All commands run on the datamanagerthread (workers::datamanager()). Arguments in
// braces, one text each:
//
//   "devdata" {serial}                 blocks: registers (40000 bytes), log area 1 (49152),
//                                      log area 2 (32768), bottle/program-start area (65536)
//   "regdata" {serial}                 block: registers (40000 bytes)
//   "openoffline" {serial}
//   "setcurrentdevicename" {name}
//   "getdatalist"                      text: "%02d-%02d-%04d\n" (month, day, year), newest first
//   "getdatalistbottle"                text: "%02d-%02d-%04d %02d:%02d:%02d\n", newest first
//   "getdatalistbottlewithcurrent"     the same headed by "|aktuell|\n"
//   "checkentry" {serial, day, month, year, hour, minute, second, P0, code, P1, P2, P3}
//                                      one event of an FTP log file (decimal numbers)
//   "saveandinformui" [{serial}]       saves the days changed by checkentry; sets newftpdata;
//                                      value 1 when the open device is that serial and every
//                                      day was saved, else 0
// Outcomes (foundation/outcomes.h): folderfailed when a device folder cannot be opened,
// mergesaved / mergefailed after each devdata, regdata and failed saveandinformui; mergefailed
// too when an open leaves a folder of the older naming unmerged (devdata, openoffline).
//   "resetnewentries", "lognewftpentries"
//   "getprograminfo" {p}               text: the HTML description of program p (1..12)
//   "getprogramactivestatus" {p}       value: 1 while program p is active, else 0
//   "saveprogs"                        text: the memfile name of the packed program data
//   "loadsavedprogram"                 block: 1350 registers (2700 bytes, low byte first);
//                                      value 1
//   "readipconfig", "readmailconfig"   read the configuration files of the device folder
//   "getipconfig"                      text: address, mask, gateway, name server, DHCP 1/0,
//                                      the DHCP-assigned address, read from the device 1/0,
//                                      one a line
//   "setipconfig" {ip, mask, gw, dns, dhcp}  store them (addresses "a.b.c.d", dhcp "1"/"0")
//   "setdhcp" {1/0}                    text: the DHCP-assigned address
//   "getmailconfig"                    text: server, user, password, sender, recipient, copy,
//                                      subject, test text, 30 flag characters, read from the
//                                      device 1/0, one a line
//   "setmailflags" {30 x "0"/"1"}      text: the 30 flag registers, decimal, joined by ","
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "devicedata/devicerecord.h"
#include "foundation/workerthread.h"

namespace velt {

// Flags for the pages: bytes written by one side, read and cleared by the other.
struct datamanagerflags {
    std::atomic<bool> newdata{false};     // the device data were replaced (devdata, openoffline)
    std::atomic<bool> newftpdata{false};  // FTP log files were merged
};
datamanagerflags& datamanagerstate();

// Adds the data manager's commands to a worker (the process-wide one, or a test's own).
void registerdatamanagercommands(workerthread& w);

// For the program and the read command: the commands on workers::datamanager(), and the
// known connections loaded from the data folder at start-up (stage "state").
void installdatamanager();

// Copies of the open device's serial and name, for other threads.
std::string currentdeviceserial();
std::string currentdevicename();
std::string currentdevicefolder();

// Runs a function on the open device record; for tests and for callers on the data
// manager thread itself (report commands).
devicerecord& currentdevice();

// Loads a program-data file uploaded by the user (from a page handler, never from the data
// manager thread itself, which it waits for): needs the ".qvprg" extension and a valid
// packed image; then "loadsavedprogram" goes to the data manager and to the communicator,
// each waited for. Other files are ignored without a message. True when it was loaded.
bool loaduploadedprogram(const std::string& filename, std::span<const uint8_t> file);

}  // namespace velt
