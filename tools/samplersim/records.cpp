/*
 * Calendar arithmetic and byte encoders for the sampler's memory records. day_number turns a date
 * into a running count that minute_stamp and seconds_between build on, while add_seconds splits
 * off whole days and leaves the calendar steps to add_days. The encoders store wider values
 * through put_u16 and put_u32, and the two block encoders share one 16-byte header.
 */
#include "records.h"

#include <cstddef>
#include <tuple>
using std::size_t;

namespace samplersim {

bool DateTime::operator<(const DateTime& o) const {
    return std::tie(year, month, day, hour, minute, second) <
           std::tie(o.year, o.month, o.day, o.hour, o.minute, o.second);
}

bool is_leap_year(int year) {
    // Multiples of 400 are leap years unless 4000 divides them too: 2000 is one, 1900 and 4000 are
    // not.
    if (year % 400 == 0) return year % 4000 != 0;
    return year % 4 == 0 && year % 100 != 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return kDays[(month - 1) % 12];
}

int64_t day_number(int year, int month, int day) {
    // Counts the days before the month as if February had 30: 31 for February, 61 for March. From
    // March on the next line takes back 2, or 1 in a leap year, so 1 March is day 60 or 61.
    int64_t n = (int64_t(month) * 3057 - 3007) / 100 + day;
    if (month > 2) n -= is_leap_year(year) ? 1 : 2;
    int64_t y = year - 1;
    return n + y * 365 + y / 4 - y / 100 + y / 400;
}

int64_t minute_stamp(const DateTime& t) {
    return day_number(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

DateTime add_days(DateTime t, int days) {
    while (days > 0) {
        if (++t.day > days_in_month(t.year, t.month)) {
            t.day = 1;
            if (++t.month > 12) {
                t.month = 1;
                ++t.year;
            }
        }
        --days;
    }
    while (days < 0) {
        if (--t.day < 1) {
            if (--t.month < 1) {
                t.month = 12;
                --t.year;
            }
            // The month is already the earlier one here, so 1 March steps back to 28 or 29
            // February.
            t.day = days_in_month(t.year, t.month);
        }
        ++days;
    }
    return t;
}

DateTime add_seconds(DateTime t, int64_t seconds) {
    int64_t s = t.hour * 3600 + t.minute * 60 + t.second + seconds;
    // Rounds down for negative sums too, so that the remainder stays within 0 to 86399: -1 gives
    // day -1 and second 86399, which is 23:59:59 of the day before.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    s -= days * 86400;
    t = add_days(t, int(days));
    t.hour = int(s / 3600);
    t.minute = int(s / 60 % 60);
    t.second = int(s % 60);
    return t;
}

int64_t seconds_between(const DateTime& from, const DateTime& to) {
    auto abs_s = [](const DateTime& t) {
        return day_number(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    };
    return abs_s(to) - abs_s(from);
}

// Low byte first: 0x1234 is stored as 34 12.
void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, uint16_t(v));
    put_u16(p + 2, uint16_t(v >> 16));
}


std::array<uint8_t, kEventRecordSize> encode_event(const Event& e) {
    std::array<uint8_t, kEventRecordSize> r{};
    r[0] = e.code;
    r[1] = uint8_t(e.at.day);
    r[2] = uint8_t(e.at.month);
    put_u16(&r[3], uint16_t(e.at.year));
    r[5] = uint8_t(e.at.hour);
    r[6] = uint8_t(e.at.minute);
    r[7] = uint8_t(e.at.second);
    r[8] = e.order;
    put_u16(&r[9], e.p1);
    put_u16(&r[11], e.p2);
    put_u16(&r[13], e.p3);
    unsigned sum = 0;
    for (int i = 0; i < 15; ++i) sum += r[i];
    // Keeps the low 8 bits of the sum, so bytes 0-14 must be final by now.
    r[15] = uint8_t(sum);
    return r;
}

void encode_block_header(uint8_t* b, const DateTime& at, uint8_t count_or_program) {
    b[0] = kBlockMarker0;
    b[1] = kBlockMarker1;
    b[2] = b[3] = 0;
    b[4] = uint8_t(at.day);
    b[5] = uint8_t(at.month);
    put_u16(b + 6, uint16_t(at.year));
    b[8] = uint8_t(at.hour);
    b[9] = uint8_t(at.minute);
    b[10] = uint8_t(at.second);
    b[11] = count_or_program;
    for (int i = 12; i < 16; ++i) b[i] = 0;
}

std::vector<uint8_t> encode_bottle_block(const DateTime& at, const std::vector<BottleRecord>& bottles) {
    // (1024 - 16) / 16 = 63 records; further bottles are dropped silently and the header then
    // counts 63.
    constexpr size_t kMaxBottles = (kBottleBlockSize - 16) / kBottleRecordSize;
    std::vector<uint8_t> b(kBottleBlockSize, 0);
    size_t n = bottles.size() < kMaxBottles ? bottles.size() : kMaxBottles;
    encode_block_header(b.data(), at, uint8_t(n));
    for (size_t i = 0; i < n; ++i) {
        uint8_t* r = &b[16 + 16 * i];
        const BottleRecord& br = bottles[i];
        put_u16(r, br.device_word);
        put_u16(r + 2, br.requested);
        put_u16(r + 4, br.taken);
        put_u16(r + 6, br.volume_ml);
        put_u16(r + 8, br.duration_min);
        // Bytes 10 and 11 of the record are skipped and stay zero.
        put_u32(r + 12, br.fill_start);
    }
    return b;
}

std::vector<uint8_t> encode_program_start_block(const DateTime& at, uint8_t program,
                                                const std::array<uint16_t, kProgramRegisters>& regs) {
    std::vector<uint8_t> b(kProgramStartBlockSize, 0);
    encode_block_header(b.data(), at, program);
    // 100 registers fill bytes 16 to 215; the last 40 bytes stay zero.
    for (int i = 0; i < kProgramRegisters; ++i) put_u16(&b[16 + 2 * i], regs[i]);
    return b;
}

}  // namespace samplersim
