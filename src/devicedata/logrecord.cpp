/*
 * Decodes raw bytes of the sampler's memory into the entry types the rest of the program keeps.
 * Each parser tests the span's size before it reads a field, then the marks of a valid record, and
 * returns nothing rather than a half-filled entry. An event record is guarded by a checksum byte,
 * while bottle and program-start blocks share a header parser that tests a two-byte marker and the
 * date. Values of two or four bytes are stored low byte first.
 */
#include "devicedata/logrecord.h"

#include "devicedata/eventdate.h"

namespace velt {

namespace {

// Bytes 0x34 0x12 give 0x1234. There is no bounds check, so the caller must have made sure that
// b[at + 1] exists.
uint16_t word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t dword(std::span<const uint8_t> b, size_t at) {
    return word(b, at) | (static_cast<uint32_t>(word(b, at + 2)) << 16);
}

bool validtime(int hour, int minute, int second) {
    return hour <= 23 && minute <= 59 && second <= 59;
}

// The caller sets the latest year: logmaxyear for event records, blockmaxyear for block headers.
bool validdate(int day, int month, int year, int maxyear) {
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1900 && year <= maxyear;
}

constexpr uint8_t blockmarker0 = 0xFE;
constexpr uint8_t blockmarker1 = 0xCA;
constexpr int logmaxyear = 2200;
constexpr int blockmaxyear = 3000;
constexpr size_t bottlerecordsize = 16;
constexpr size_t blockheadersize = 16;

// Marker and date header shared by bottle and program-start blocks; byte 11 is the block's
// own value (bottle count or program number).
std::optional<blockstamp> parseblockheader(std::span<const uint8_t> b) {
    if (b.size() < blockheadersize || b[0] != blockmarker0 || b[1] != blockmarker1) return std::nullopt;
    blockstamp h;
    h.day = b[4];
    h.month = b[5];
    h.year = word(b, 6);
    h.hour = b[8];
    h.minute = b[9];
    h.second = b[10];
    if (!validdate(h.day, h.month, h.year, blockmaxyear) || !validtime(h.hour, h.minute, h.second))
        return std::nullopt;
    return h;
}

constexpr size_t blockvalue = 11;

}  // namespace

std::optional<datedlogentry> parselogrecord(std::span<const uint8_t> r) {
    if (r.size() < logrecordsize) return std::nullopt;
    const uint8_t code = r[0];
    // Sixteen zero bytes would match their own checksum (0 equals 0), so an empty record is turned
    // away by its code.
    if (code == 0 || code == 255) return std::nullopt;
    uint8_t sum = 0;
    // The checksum is the sum of the first 15 bytes modulo 256: a sum of 300 is stored as 44.
    for (size_t i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + r[i]);
    if (sum != r[15]) return std::nullopt;
    datedlogentry e;
    e.day = r[1];
    e.month = r[2];
    e.year = word(r, 3);
    e.entry.code = code;
    e.entry.hour = r[5];
    e.entry.minute = r[6];
    e.entry.second = r[7];
    e.entry.p0 = r[8];
    e.entry.p1 = word(r, 9);
    e.entry.p2 = word(r, 11);
    e.entry.p3 = word(r, 13);
    if (!validdate(e.day, e.month, e.year, logmaxyear) ||
        !validtime(e.entry.hour, e.entry.minute, e.entry.second))
        return std::nullopt;
    return e;
}

std::optional<bottleentry> parsebottleblock(std::span<const uint8_t> b) {
    if (b.size() < bottleblocksize) return std::nullopt;
    const auto h = parseblockheader(b);
    if (!h) return std::nullopt;
    bottleentry e;
    static_cast<blockstamp&>(e) = *h;
    // The cut keeps the loop inside e.bottles and inside the block: 50 records after the header
    // end at byte 16 + 50 * 16 = 816 of 1024.
    e.count = b[blockvalue] > maxbottles ? static_cast<uint8_t>(maxbottles) : b[blockvalue];
    for (int i = 0; i < e.count; ++i) {
        const auto r = b.subspan(blockheadersize + bottlerecordsize * i, bottlerecordsize);
        bottlerecord& br = e.bottles[i];
        br.deviceword = word(r, 0);
        br.requested = word(r, 2);
        br.taken = word(r, 4);
        br.volume = word(r, 6);
        br.fillduration = word(r, 8);
        // The fill start is one 32-bit minute stamp, split here into calendar date and time. Bytes
        // 10 and 11 of the record are not read.
        const minutetime start = fromminutestamp(dword(r, 12));
        br.fillday = static_cast<uint8_t>(start.date.day);
        br.fillmonth = static_cast<uint8_t>(start.date.month);
        br.fillyear = static_cast<uint16_t>(start.date.year);
        br.fillhour = static_cast<uint8_t>(start.hour);
        br.fillminute = static_cast<uint8_t>(start.minute);
    }
    return e;
}

std::optional<progstartentry> parseprogstartblock(std::span<const uint8_t> b) {
    if (b.size() < progstartblocksize) return std::nullopt;
    const auto h = parseblockheader(b);
    if (!h) return std::nullopt;
    progstartentry e;
    static_cast<blockstamp&>(e) = *h;
    e.program = b[blockvalue];
    // The registers follow the header directly and end at byte 16 + 2 * 100 = 216 of the 256.
    for (int i = 0; i < programregisters; ++i) e.registers[i] = word(b, blockheadersize + 2 * i);
    return e;
}

}  // namespace velt
