// The device record: everything the data manager holds about the one device that is open
// (last connected or opened offline): its register image, its events filed by day, its bottle
// log and program-start parameters, and the settings read from its configuration files.
// Only the data manager thread touches it. The folder and file side is devicefolder.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "devicedata/logrecord.h"
#include "foundation/commanddata.h"

namespace velt {

constexpr int deviceregisters = 20000;
constexpr size_t registerimagebytes = 40000;

// Register numbers the data store reads.
constexpr int regserial = 2;          // serial number text from byte 4
constexpr int regvariant = 295;       // bit 1: sample volumes are measured; 7: interval variant
constexpr int regdevicename = 4140;   // 20 bytes of text
constexpr int devicenamebytes = 20;
constexpr int regflowunit = 8010;     // 1 m3/h, 2 l/s, 3 m3/s
constexpr int regprogramdata = 8000;  // 1350 registers of program data
constexpr int programdataregisters = 1350;
constexpr int regfirstprogram = 8150;
constexpr int programcount = 12;

constexpr size_t maxserialchars = 99;
constexpr size_t maxdevicenamechars = 99;

struct dayrecord {
    int day = 0;
    int month = 0;
    int year = 0;
    std::vector<logentry> entries;
    bool loaded = false;   // the day file was read
    bool changed = false;  // entries differ from the day file

    int key() const { return year * 10000 + month * 100 + day; }
};

// ipconfig and mailconfig: foundation/commanddata.h.

class devicerecord {
public:
    devicerecord() { reset(); }

    // Back to the empty record of "no device".
    void reset();

    std::string serial;
    std::string folder;
    std::string name;
    std::vector<uint16_t> regs;  // deviceregisters entries

    uint32_t newftpentries = 0;
    uint32_t loadedlogentries = 0;
    uint32_t loadedbottleentries = 0;
    uint32_t loadedprogstarts = 0;

    std::vector<dayrecord> days;
    std::vector<bottleentry> bottles;
    std::vector<progstartentry> progstarts;

    ipconfig ip;
    mailconfig mail;

    bool measuresvolume() const { return (regs[regvariant] & 2) != 0; }
    uint16_t variant() const { return regs[regvariant]; }
    uint16_t flowunit() const { return regs[regflowunit]; }

    // The day record of a date, or null.
    dayrecord* findday(int day, int month, int year);
    const dayrecord* findday(int day, int month, int year) const;
    // Finds or appends the record of a date (not loaded, not changed when new).
    dayrecord& findorcreateday(int day, int month, int year);

    // Adds an event to an already loaded day unless an equal one is there; true when added.
    // Marks the day changed and counts the event in newftpentries.
    bool addevent(dayrecord& day, const logentry& e);

    // Days ascending by date; the events of each changed day by time of day and P0.
    void sortdays();
    void sortchangedevents();

    // Takes over a bottle-log block read from the device.
    void mergebottle(const bottleentry& b);
    // Bottle table newest first (date, hour, minute; equal minutes by second, larger first).
    void sortbottlesnewestfirst();
    void mergeprogstart(const progstartentry& p);

    // Register image as the 40000 bytes of the regs file, and back (shorter input is padded
    // with zeros, longer input cut).
    std::vector<uint8_t> registerbytes() const;
    void setregisterbytes(const uint8_t* data, size_t size);

    // The device name stored at register 4140 (up to 20 bytes, zero-terminated or full), in the
    // device's character set there and in UTF-8 here.
    std::string registername() const;
    void setregistername(const std::string& name);

    // Page lists: days "%02d-%02d-%04d\n" (month, day, year) newest first; bottle entries
    // "%02d-%02d-%04d %02d:%02d:%02d\n" newest first, optionally headed by "|aktuell|".
    std::string daylist() const;
    std::string bottlelist(bool withcurrent);

private:
    std::unordered_map<int, size_t> dayindex_;  // dayrecord::key() -> index in days
    void reindexdays();
};

}  // namespace velt
