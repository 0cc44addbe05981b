#pragma once
// The sampler's memory record formats: 16-byte event records, 1024-byte bottle-log
// blocks and 256-byte program-start blocks, and the calendar arithmetic behind the
// minute time stamps of the bottle registers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace samplersim {

constexpr int kEventRecordSize = 16;
constexpr int kBottleBlockSize = 1024;
constexpr int kProgramStartBlockSize = 256;
constexpr int kBottleRecordSize = 16;
constexpr int kProgramRegisters = 100;
constexpr uint8_t kBlockMarker0 = 0xFE;
constexpr uint8_t kBlockMarker1 = 0xCA;
constexpr uint8_t kErasedByte = 0xFF;  // erased flash: code 255 marks an empty record

struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator<(const DateTime& o) const;
    bool operator==(const DateTime& o) const = default;
};

struct Event {
    DateTime at;
    uint8_t code = 0;
    uint8_t order = 0;  // P0: position of the event within its second
    uint16_t p1 = 0, p2 = 0, p3 = 0;
};

struct BottleRecord {
    uint16_t device_word = 0;
    uint16_t requested = 0, taken = 0, volume_ml = 0, duration_min = 0;
    uint32_t fill_start = 0;  // minute time stamp
};

bool is_leap_year(int year);
int days_in_month(int year, int month);
// Day 1 is 1 January of year 1.
int64_t day_number(int year, int month, int day);
int64_t minute_stamp(const DateTime& t);
DateTime add_days(DateTime t, int days);
DateTime add_seconds(DateTime t, int64_t seconds);
int64_t seconds_between(const DateTime& from, const DateTime& to);

// Encoders: the checksum of an event record is the byte sum of bytes 0-14.
std::array<uint8_t, kEventRecordSize> encode_event(const Event& e);
void put_u16(uint8_t* p, uint16_t v);
void put_u32(uint8_t* p, uint32_t v);
void encode_block_header(uint8_t* block, const DateTime& at, uint8_t count_or_program);
std::vector<uint8_t> encode_bottle_block(const DateTime& at, const std::vector<BottleRecord>& bottles);
std::vector<uint8_t> encode_program_start_block(const DateTime& at, uint8_t program,
                                                const std::array<uint16_t, kProgramRegisters>& regs);

}  // namespace samplersim
