// The sampler's memory formats as read by the device link: the event log (16-byte records in
// two areas), the bottle log (1024-byte blocks) and the program-start memory (256-byte blocks),
// with the checks that decide which records are valid, and the event and bottle entries the
// rest of the program keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velt {

// One event as kept per day (day files, reports). P1..P3 are unsigned 16-bit device values.
struct logentry {
    int32_t code = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t p3 = 0;
    int32_t p0 = 0;

    bool operator==(const logentry&) const = default;
};

// An event with the calendar day it is filed under.
struct datedlogentry {
    int day = 0;
    int month = 0;
    int year = 0;
    logentry entry;
};

constexpr size_t logrecordsize = 16;
constexpr size_t logarea1records = 3072;
constexpr size_t logarea2records = 2048;
constexpr size_t logarea1bytes = logarea1records * logrecordsize;  // 49152
constexpr size_t logarea2bytes = logarea2records * logrecordsize;  // 32768

// The event of one 16-byte log record, or nothing when the record is empty or invalid.
std::optional<datedlogentry> parselogrecord(std::span<const uint8_t> record);

constexpr int maxbottles = 50;

struct bottlerecord {
    uint16_t requested = 0;
    uint16_t taken = 0;
    uint16_t volume = 0;  // ml
    uint8_t fillday = 0;
    uint8_t fillmonth = 0;
    uint8_t fillhour = 0;
    uint8_t fillminute = 0;
    uint16_t fillyear = 0;
    uint16_t deviceword = 0;  // the record's first word, kept as the device gave it
    uint16_t fillduration = 0;  // minutes

    bool operator==(const bottlerecord&) const = default;
};

// Date and time of a bottle-log or program-start block.
struct blockstamp {
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint16_t year = 0;

    bool sametime(const blockstamp& o) const {
        return day == o.day && month == o.month && year == o.year && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
};

struct bottleentry : blockstamp {
    uint8_t count = 0;  // bottles in use, at most maxbottles
    std::array<bottlerecord, maxbottles> bottles{};
};

constexpr int programregisters = 100;

struct progstartentry : blockstamp {
    uint8_t program = 0;
    std::array<uint16_t, programregisters> registers{};

    bool samekey(const progstartentry& o) const { return sametime(o) && program == o.program; }
};

constexpr size_t bottleblocksize = 1024;
constexpr size_t bottleblocks = 50;
constexpr size_t progstartblocksize = 256;
constexpr size_t progstartblocks = 50;
constexpr size_t progstartareaoffset = bottleblocks * bottleblocksize;  // 51200
constexpr size_t bottleareabytes = 65536;

// One bottle-log block (1024 bytes); nothing when unused or invalid. More than 50 announced
// bottles are cut to 50.
std::optional<bottleentry> parsebottleblock(std::span<const uint8_t> block);

// One program-start block (256 bytes); nothing when unused or invalid.
std::optional<progstartentry> parseprogstartblock(std::span<const uint8_t> block);

}  // namespace velt
