// A device read built by hand: a register image with the device name, log records, bottle
// and program-start blocks, in the buffers the device link hands to the data manager.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devicedata/devicefolder.h"

namespace velt::testing {

// Buffers start out empty and are filled through event, bottleblock and progstart; view then hands
// them over together. None of the fillers checks bounds, so callers must keep slot numbers and
// counts within the area sizes.
struct fakeread {
    std::vector<uint8_t> regs = std::vector<uint8_t>(registerimagebytes, 0);
    // The two logs use different fillers for unused slots. parselogrecord rejects 16 bytes of 0xFF
    // as well as 16 zeros, so neither yields an event.
    std::vector<uint8_t> log1 = std::vector<uint8_t>(logarea1bytes, 0xFF);
    std::vector<uint8_t> log2 = std::vector<uint8_t>(logarea2bytes, 0);
    std::vector<uint8_t> bottles = std::vector<uint8_t>(bottleareabytes, 0);
    size_t n1 = 0, n2 = 0;

    // The name is copied byte for byte, two characters per register, so it must be in the device's
    // encoding and fit the name field.
    explicit fakeread(const std::string& name) { std::memcpy(&regs[2 * regdevicename], name.data(), name.size()); }

    // Appends to the chosen log, which has its own slot counter. p2 and p3 stay 0.
    void event(bool second, int code, int d, int m, int y, int h, int mi, int s, int p0, int p1 = 0) {
        auto& area = second ? log2 : log1;
        size_t& n = second ? n2 : n1;
        uint8_t* r = &area[16 * n++];
        const uint8_t rec[15] = {static_cast<uint8_t>(code), static_cast<uint8_t>(d), static_cast<uint8_t>(m),
                                 static_cast<uint8_t>(y & 0xFF), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(h),
                                 static_cast<uint8_t>(mi), static_cast<uint8_t>(s), static_cast<uint8_t>(p0),
                                 static_cast<uint8_t>(p1 & 0xFF), static_cast<uint8_t>(p1 >> 8), 0, 0, 0, 0};
        std::memcpy(r, rec, 15);
        // The last byte is the sum of the first 15 modulo 256; without it the record would be
        // ignored.
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
        r[15] = sum;
    }

    // Dated February 2022 (0x07E6) on the full hour. The requested number sits 2 bytes into a
    // bottle's 16, so for the second bottle it is byte 34.
    void bottleblock(size_t index, int d, int h, int count, int requested) {
        uint8_t* b = &bottles[index * bottleblocksize];
        b[0] = 0xFE; b[1] = 0xCA; b[4] = static_cast<uint8_t>(d); b[5] = 2; b[6] = 0xE6; b[7] = 0x07;
        b[8] = static_cast<uint8_t>(h); b[11] = static_cast<uint8_t>(count);
        for (int i = 0; i < count; ++i) b[16 + 16 * i + 2] = static_cast<uint8_t>(requested);
    }

    // Program starts share the bottles buffer, beginning at progstartareaoffset. Registers after
    // the first stay 0.
    void progstart(size_t index, int program, uint16_t firstreg) {
        uint8_t* b = &bottles[progstartareaoffset + index * progstartblocksize];
        b[0] = 0xFE; b[1] = 0xCA; b[4] = 7; b[5] = 2; b[6] = 0xE6; b[7] = 0x07; b[8] = 9; b[11] = static_cast<uint8_t>(program);
        b[16] = static_cast<uint8_t>(firstreg & 0xFF);
        b[17] = static_cast<uint8_t>(firstreg >> 8);
    }

    // Filled by position, so the order must match what deviceread expects.
    deviceread view() const { return {regs, log1, log2, bottles}; }
};

}  // namespace velt::testing
