#pragma once
// A deterministic past for the simulated device: what its programs did on each day of
// the history, as events, bottle-log sets and program starts. Each day depends only on
// the seed and its date, so a longer history keeps the same days.
#include <array>
#include <cstdint>
#include <vector>

#include "records.h"

namespace samplersim {

constexpr int kPrograms = 12;
constexpr int kBottles = 48;
constexpr int kFlowAt20mA = 50;  // the flow input's full scale, m3/h at 20 mA

using ProgramRegisters = std::array<uint16_t, kProgramRegisters>;

struct BottleSet {
    DateTime at;                       // when the set was stored (end of the run)
    std::vector<BottleRecord> bottles;  // one per bottle of the program
};

struct ProgramStart {
    DateTime at;
    uint8_t program = 0;
};

struct History {
    std::vector<Event> events;  // valid events, oldest first, P0 filled in
    std::vector<BottleSet> bottle_sets;
    std::vector<ProgramStart> program_starts;
    std::vector<BottleRecord> current_bottles;  // the latest run, for the bottle registers
    int active_program = 0;                     // program running at "now", 0 = none
};

// Program p (1..12) as stored in the program data registers.
ProgramRegisters make_program(int p);

// Days [last - days + 1, last]; events after `now` are left out (a device knows no future).
History make_history(uint32_t seed, int days, const DateTime& last_day, const DateTime& now);

// Gives every event its position within its second (P0), in the list's order.
void number_within_second(std::vector<Event>& events);

}  // namespace samplersim
