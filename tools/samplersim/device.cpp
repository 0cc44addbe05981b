/*
 * Simulates the sampler's memory: 16-bit registers that can be read and written, and a data memory
 * holding event log, bottle sets and program starts. The constructor makes a history from the
 * seed, and registers and data memory are filled from it. For a live device tick() makes the
 * history anew as time passes, and add_event() adds the device's own events. read() and write()
 * use byte addresses, with clock and display registers brought up to date on demand. Writes end in
 * on_registers_written(), where clock, key and address changes take effect.
 */
#include "device.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "sysio.h"

namespace samplersim {

namespace {

constexpr int kRegisters = int(kRegisterMemoryBytes / 2);
constexpr uint32_t kLogRecords1 = kLogArea1Bytes / kEventRecordSize;  // 3072
constexpr uint32_t kLogRecordsRead1 = 3000;  // what a TCP read of the first area covers
constexpr uint32_t kLogRecords2 = kLogArea2Bytes / kEventRecordSize;  // 2048
constexpr uint16_t kFlowUnitCubicPerHour = 1;
constexpr uint32_t kFullScaleFlow = kFlowAt20mA;  // whole flow units at 20 mA, as the device keeps it
constexpr int kKeyRegisters = 8;
constexpr int kLiveTickSeconds = 10;  // how often a live device looks at its schedule

DateTime parse_day(const std::string& text) {
    DateTime d;
    // Expects year-month-day; fields that cannot be read keep their defaults.
    std::sscanf(text.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day);
    return d;
}

}  // namespace

DateTime local_now() {
    std::time_t t = std::time(nullptr);
    const std::tm tm = sysio::local_time(t);
    // tm counts years from 1900 and months from 0.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Device::Device(const Options& o)
    : user(o.user), password(o.password), pass_level2(o.pass_level2), pass_reboot(o.pass_reboot),
      regs_(size_t(kRegisters), 0), data_(kDataMemoryBytes, kErasedByte), seed_(o.seed), days_(o.days),
      live_(o.today.empty()) {
    clock_offset_s_ = o.clock_offset_s;
    // A stopped clock or a fixed last day makes the device not live, and tick() then does nothing.
    // The clock has to be set before base_now() is asked below.
    if (!o.clock.empty()) {
        DateTime c;
        std::sscanf(o.clock.c_str(), "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
        stopped_clock_ = c;
        live_ = false;
    }
    DateTime now = base_now();
    last_tick_ = now;
    DateTime last = o.today.empty() ? now : parse_day(o.today);
    // Back to midnight, so that the cutoff below can be reckoned in whole days. For a last day two
    // days ago it is 23:59:59 of that day.
    last.hour = last.minute = last.second = 0;
    // A history that ends before today is complete; today's stops at the present moment.
    DateTime cutoff = seconds_between(last, now) >= 86400 ? add_seconds(last, 86399) : now;
    history_ = make_history(o.seed, o.days, last, cutoff);
    // Needs history_ for the run registers, so the history has to be made first.
    build_registers(o);
    rebuild_data_memory();
}

DateTime Device::base_now() const { return stopped_clock_ ? *stopped_clock_ : local_now(); }

// The offset is kept apart from the base clock. Setting the clock changes the offset alone, and
// the history goes on following the base clock.
DateTime Device::now() const { return add_seconds(base_now(), clock_offset_s_); }

std::string Device::name() const {
    std::string s;
    for (int i = 0; i < kNameBytes; ++i) {
        uint16_t r = regs_[size_t(kRegName + i / 2)];
        // Two characters share a register, the first in the low byte. A zero ends the name, and a
        // name that fills all its bytes needs none.
        char c = char(i % 2 ? r >> 8 : r & 0xFF);
        if (!c) break;
        s += c;
    }
    return s;
}

void Device::set_text(int reg, int bytes, const std::string& text) {
    for (int i = 0; i < bytes; i += 2) {
        // Longer text is cut at the given size and shorter text is filled up with zeros, which
        // wipes what stood there before. "AB" becomes 0x4241.
        uint8_t lo = size_t(i) < text.size() ? uint8_t(text[size_t(i)]) : 0;
        uint8_t hi = size_t(i + 1) < text.size() ? uint8_t(text[size_t(i + 1)]) : 0;
        regs_[size_t(reg + i / 2)] = uint16_t(lo | hi << 8);
    }
}

void Device::build_registers(const Options& o) {
    regs_[kRegDeviceCode] = uint16_t(o.device_code);
    regs_[1] = 312;  // firmware 3.12
    set_text(kRegSerial, kSerialBytes, o.serial);
    // Copied once device code, firmware number and serial are in place; on_registers_written()
    // puts this copy back after a write to them.
    fixed_.assign(regs_.begin(), regs_.begin() + kRegSerial + kSerialBytes / 2);
    regs_[kRegKeyBlockPointer] = kKeyBlock;
    regs_[kRegVariant] = uint16_t(o.variant);
    regs_[kRegDisplayPointer] = kDisplayMemory;
    for (int i = 0; i < 4; ++i) regs_[size_t(kRegDhcpAddress + i)] = uint16_t(net.lease[size_t(i)]);
    set_text(kRegName, kNameBytes, o.name);
    regs_[kRegAnalogRange] = 1;  // 4-20 mA
    for (int n = 0; n < kMailFlagCount; ++n) regs_[size_t(kRegMailFlags + n)] = (n == 1 || n == 7 || n == 16) ? 32 : 0;
    regs_[kRegFlowUnit] = kFlowUnitCubicPerHour;
    // The 32-bit value is split over two registers, low word first.
    regs_[kRegFullScaleLow] = uint16_t(kFullScaleFlow);
    regs_[kRegFullScaleLow + 1] = uint16_t(kFullScaleFlow >> 16);
    for (int p = 1; p <= kPrograms; ++p) {
        ProgramRegisters pr = make_program(p);
        // A program's block starts 100 registers after the one before it, so program 3 begins at
        // kRegPrograms + 200.
        std::copy(pr.begin(), pr.end(), regs_.begin() + kRegPrograms + 100 * (p - 1));
    }
    // The active mark lies inside the program blocks, so it is set after they have been copied in.
    apply_run_registers();
    refresh_clock_registers();
}

void Device::apply_run_registers() {
    for (int p = 1; p <= kPrograms; ++p)
        regs_[size_t(kRegPrograms + 100 * (p - 1) + 1)] = p == history_.active_program ? 1 : 0;
    // Cleared first, so that bottles missing from the current set read as zero and nothing stays
    // from the set before.
    for (int k = 0; k < kBottles; ++k) {
        regs_[size_t(kRegBottleFillStart + 2 * k)] = regs_[size_t(kRegBottleFillStart + 2 * k + 1)] = 0;
        for (int i = 0; i < 3; ++i) regs_[size_t(kRegBottleCounts + 4 * k + i)] = 0;
        regs_[size_t(kRegBottleDuration + k)] = 0;
    }
    // Entries beyond the number of bottles are ignored, as they would run into other registers.
    for (size_t k = 0; k < history_.current_bottles.size() && k < size_t(kBottles); ++k) {
        const BottleRecord& b = history_.current_bottles[k];
        regs_[kRegBottleFillStart + 2 * k] = uint16_t(b.fill_start);
        regs_[kRegBottleFillStart + 2 * k + 1] = uint16_t(b.fill_start >> 16);
        regs_[kRegBottleCounts + 4 * k] = b.requested;
        regs_[kRegBottleCounts + 4 * k + 1] = b.taken;
        regs_[kRegBottleCounts + 4 * k + 2] = b.volume_ml;
        regs_[kRegBottleDuration + k] = b.duration_min;
    }
}

void Device::tick() {
    if (!live_) return;
    const DateTime now = local_now();
    // Looks again after 10 seconds, or at once when the system clock has been set back; otherwise
    // a large step back would hold up the updates for as long.
    if (seconds_between(last_tick_, now) < kLiveTickSeconds && !(now < last_tick_)) return;
    last_tick_ = now;
    DateTime today = now;
    today.hour = today.minute = today.second = 0;
    // Built from the same seed and number of days, now up to the present moment.
    History h = make_history(seed_, days_, today, now);
    // Events of the device itself (restarts, password access) stay while their day does.
    DateTime first_day = add_days(today, 1 - days_);
    // The range counts today: with 7 days it begins 6 days ago.
    std::erase_if(extra_, [&](const Event& e) { return e.at < first_day; });
    h.events.insert(h.events.end(), extra_.begin(), extra_.end());
    // Stable, so events of the same time keep their order. Numbering within a second relies on the
    // sorted list and must follow it.
    std::stable_sort(h.events.begin(), h.events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    number_within_second(h.events);
    // The counts alone are not enough: when a day drops out at the front, as many new events may
    // have come in. The time of the first event shows that case.
    const bool changed = h.events.size() != history_.events.size() || h.active_program != history_.active_program ||
                         h.bottle_sets.size() != history_.bottle_sets.size() ||
                         (!h.events.empty() && !history_.events.empty() &&
                          !(h.events.front().at == history_.events.front().at));
    // Without a change the registers stay as they are, including values written from the console.
    if (!changed) return;
    history_ = std::move(h);
    apply_run_registers();
    rebuild_data_memory();
    ++events_version_;
}

void Device::rebuild_data_memory() {
    std::fill(data_.begin() + kLogArea1, data_.begin() + kLogArea1 + kLogArea1Bytes, kErasedByte);
    std::fill(data_.begin() + kLogArea2, data_.begin() + kLogArea2 + kLogArea2Bytes, kErasedByte);
    // Records the reader must reject: a checksum off by one, code 255, month 13.
    std::vector<std::array<uint8_t, kEventRecordSize>> records;
    // Encoded in the order of history_.events, oldest first; the placement below depends on that.
    for (const Event& e : history_.events) records.push_back(encode_event(e));
    if (!history_.events.empty()) {
        Event probe = history_.events.back();
        auto bad_sum = encode_event(probe);
        bad_sum[15] = uint8_t(bad_sum[15] + 1);
        probe.code = 255;
        auto empty_code = encode_event(probe);
        // Taken afresh from the last event, so that the month is the one thing wrong with this
        // record.
        probe = history_.events.back();
        probe.at.month = 13;
        auto bad_month = encode_event(probe);
        // The places are counted from the original end and go from back to front, so an insertion
        // does not shift the next place. With few records they all move to the front.
        size_t n = records.size();
        records.insert(records.begin() + long(n - std::min<size_t>(n, 5)), bad_sum);
        records.insert(records.begin() + long(n - std::min<size_t>(n, 40)), empty_code);
        records.insert(records.begin() + long(n - std::min<size_t>(n, 90)), bad_month);
    }
    // The oldest quarter (at most a full area) sits in the second area, which only a USB
    // read reaches; the newest records fill the part of the first area that a TCP read
    // covers, and what is left over its last slots. Older records are overwritten.
    const size_t total = records.size();
    // For 10000 records: 2048 go to the second area, the newest 3000 to the start of the first,
    // the 72 before those to its last slots, and 4880 in between are left out. For 1000 records it
    // is 250 and 750, with nothing over.
    const size_t in_second = std::min<size_t>(total / 4, kLogRecords2);
    const size_t rest = total - in_second;
    const size_t newest = std::min<size_t>(rest, kLogRecordsRead1);
    const size_t spill = std::min<size_t>(rest - newest, kLogRecords1 - kLogRecordsRead1);
    auto put = [&](size_t record, uint32_t address) {
        std::copy(records[record].begin(), records[record].end(), &data_[address]);
    };
    for (size_t i = 0; i < in_second; ++i) put(i, kLogArea2 + uint32_t(kEventRecordSize * i));
    // The newest records start at the beginning of the area, oldest of them first.
    for (size_t i = 0; i < newest; ++i) put(total - newest + i, kLogArea1 + uint32_t(kEventRecordSize * i));
    // These are older than the records in front of them, so the first area is not in order of time
    // as a whole.
    for (size_t i = 0; i < spill; ++i)
        put(total - newest - spill + i, kLogArea1 + uint32_t(kEventRecordSize * (kLogRecordsRead1 + i)));
    // Bottle-log sets and program starts, newest last; one unusable block of each kind.
    std::fill(data_.begin() + kBottleArea, data_.begin() + kBottleArea + 64320, kErasedByte);
    auto sets = history_.bottle_sets;
    // Keeps the newest sets and leaves one slot free for the unusable block written after them.
    if (sets.size() > size_t(kBottleBlocks - 1)) sets.erase(sets.begin(), sets.end() - (kBottleBlocks - 1));
    size_t slot = 0;
    for (const BottleSet& s : sets) {
        auto b = encode_bottle_block(s.at, s.bottles);
        std::copy(b.begin(), b.end(), &data_[kBottleArea + kBottleBlockSize * slot++]);
    }
    if (!sets.empty()) {
        // The bottles are real and the date alone is spoilt, so a reader has to notice the month.
        DateTime bad = sets.back().at;
        bad.month = 13;
        auto b = encode_bottle_block(bad, sets.back().bottles);
        std::copy(b.begin(), b.end(), &data_[kBottleArea + kBottleBlockSize * slot]);
    }
    auto starts = history_.program_starts;
    if (starts.size() > size_t(kProgramStartBlocks - 1))
        starts.erase(starts.begin(), starts.end() - (kProgramStartBlocks - 1));
    // The program starts follow directly after the full row of bottle blocks, however many of
    // those are in use.
    const uint32_t start_area = kBottleArea + kBottleBlocks * kBottleBlockSize;
    slot = 0;
    for (const ProgramStart& s : starts) {
        auto b = encode_program_start_block(s.at, s.program, make_program(s.program));
        std::copy(b.begin(), b.end(), &data_[start_area + kProgramStartBlockSize * slot++]);
    }
    if (!starts.empty()) {
        DateTime bad = starts.back().at;
        bad.month = 13;
        auto b = encode_program_start_block(bad, starts.back().program, make_program(starts.back().program));
        std::copy(b.begin(), b.end(), &data_[start_area + kProgramStartBlockSize * slot]);
    }
}

void Device::refresh_clock_registers() {
    DateTime t = now();
    const int v[6] = {t.day, t.month, t.year, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) regs_[size_t(kRegClock + i)] = uint16_t(v[i]);
    // The seventh register asks for the clock to be set; zero means no request is waiting.
    regs_[kRegClock + 6] = 0;
}

void Device::render_display() {
    DisplayStatus s;
    // Name, serial number and program state are taken from the registers, so values written from
    // the console show up on the display.
    s.name = name();
    for (int i = 0; i < kSerialBytes; ++i) {
        uint16_t r = regs_[size_t(kRegSerial + i / 2)];
        char c = char(i % 2 ? r >> 8 : r & 0xFF);
        if (!c) break;
        s.serial += c;
    }
    s.now = now();
    for (int p = 1; p <= kPrograms; ++p)
        if (regs_[size_t(kRegPrograms + 100 * (p - 1) + 1)]) { s.active_program = p; break; }
    // Ends with the highest numbered bottle that has samples requested, and the highest one that
    // has samples taken.
    for (int k = 0; k < kBottles; ++k) {
        if (regs_[size_t(kRegBottleCounts + 4 * k)]) s.bottles = k + 1;
        if (regs_[size_t(kRegBottleCounts + 4 * k + 1)]) s.bottle = k + 1;
    }
    // Searched from the newest event back, so the latest readings are shown.
    for (auto it = history_.events.rbegin(); it != history_.events.rend(); ++it)
        if (it->code == 24) {
            // The register value is unsigned; the cast brings back negative temperatures, 65036
            // becoming -500.
            s.temperature_centi = int16_t(it->p1);
            s.battery_centivolt = it->p2;
            break;
        }
    s.events = int(history_.events.size());
    // With DHCP on the leased address is shown, otherwise the fixed one.
    const auto& a = net.dhcp ? net.lease : net.ip;
    char ip[32];
    std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    s.ip = ip;
    static constexpr const char* kModes[] = {"-", "ZEIT", "MENGE ANALOG", "MENGE DIGITAL", "EREIGNIS ZEIT",
                                             "EREIGNIS ANALOG", "EREIGNIS DIGITAL", "VARIABEL ZEIT", "CHARGE"};
    for (int p = 1; p <= kPrograms; ++p) {
        uint16_t mode = regs_[size_t(kRegPrograms + 100 * (p - 1) + 10)];
        // The table covers modes 0 to 8; a register can be written with other values, which show
        // as "?".
        s.programs.push_back(mode <= 8 ? kModes[mode] : "?");
    }
    auto mem = display_.render(s);
    for (int i = 0; i < kDisplayBytes / 2; ++i)
        regs_[size_t(kDisplayMemory + i)] = uint16_t(mem[size_t(2 * i)] | mem[size_t(2 * i + 1)] << 8);
}

std::optional<std::vector<uint8_t>> Device::read(int selector, uint32_t address, uint32_t length) {
    // Selectors 1 and 3 mean the registers, 2 and 4 the data memory. The encoding of the answer is
    // the console's business.
    const bool registers = selector == 1 || selector == 3;
    const uint64_t size = registers ? kRegisterMemoryBytes : kDataMemoryBytes;
    // Added in 64 bits, since an address near the 32-bit limit plus a length would wrap and pass
    // the test.
    if (uint64_t(address) + length > size) return std::nullopt;
    std::vector<uint8_t> out(length);
    if (registers) {
        refresh_clock_registers();
        // Rendering is done only when the range overlaps the display memory. Register numbers are
        // doubled to compare them with byte addresses.
        if (address + length > 2u * kDisplayMemory && address < 2u * kDisplayMemory + kDisplayBytes) render_display();
        for (uint32_t i = 0; i < length; ++i) {
            uint16_t r = regs_[(address + i) / 2];
            // Even addresses give the low byte and odd ones the high byte, so a read may start in
            // the middle of a register.
            out[i] = uint8_t((address + i) % 2 ? r >> 8 : r & 0xFF);
        }
    } else {
        std::copy(data_.begin() + address, data_.begin() + address + length, out.begin());
    }
    return out;
}

bool Device::write(uint32_t address, const std::vector<uint8_t>& data) {
    // Checked before anything changes. Empty data is refused too, as the last register could not
    // be worked out below.
    if (uint64_t(address) + data.size() > kRegisterMemoryBytes || data.empty()) return false;
    // Clock fields that this write leaves out then hold the current time, and the request flag is
    // zero unless this write sets it.
    refresh_clock_registers();
    for (size_t i = 0; i < data.size(); ++i) {
        uint32_t a = address + uint32_t(i);
        uint16_t& r = regs_[a / 2];
        // Replaces one half of the register and keeps the other, so a single byte can be written.
        r = a % 2 ? uint16_t((r & 0x00FF) | data[i] << 8) : uint16_t((r & 0xFF00) | data[i]);
    }
    // Passes register numbers, both ends included: 2 bytes at address 5 touch registers 2 and 3.
    on_registers_written(int(address / 2), int((address + data.size() - 1) / 2));
    return true;
}

void Device::on_registers_written(int first, int last) {
    // True when the written range and lo to hi share at least one register, both ends included.
    auto touched = [&](int lo, int hi) { return first <= hi && last >= lo; };
    // The firmware's own layout: device code, serial number and the two pointers are
    // not writable from the console.
    if (touched(kRegDeviceCode, kRegSerial + kSerialBytes / 2 - 1) || touched(kRegKeyBlockPointer, kRegKeyBlockPointer) ||
        touched(kRegDisplayPointer, kRegDisplayPointer)) {
        // Restores the whole front part, whichever of its registers was written.
        std::copy(fixed_.begin(), fixed_.end(), regs_.begin());
        regs_[kRegKeyBlockPointer] = kKeyBlock;
        regs_[kRegDisplayPointer] = kDisplayMemory;
    }
    // Date and time take effect only with a 1 in the seventh register. It has to come in the same
    // write, because each write first clears it.
    if (touched(kRegClock, kRegClock + 6) && regs_[kRegClock + 6] == 1) {
        DateTime want{regs_[kRegClock + 2], regs_[kRegClock + 1], regs_[kRegClock], regs_[kRegClock + 3],
                      regs_[kRegClock + 4], regs_[kRegClock + 5]};
        // The month is tested before days_in_month() is asked. An invalid date changes no offset,
        // and the registers go back to the running time.
        bool valid = want.month >= 1 && want.month <= 12 && want.day >= 1 &&
                     want.day <= days_in_month(want.year, want.month) && want.hour < 24 && want.minute < 60 &&
                     want.second < 60 && want.year >= 1900 && want.year <= 2200;
        // Measured from the base clock, not from now(), so an offset set earlier is replaced and
        // not added to.
        if (valid) clock_offset_s_ = seconds_between(base_now(), want);
        refresh_clock_registers();
    }
    const int k = kKeyBlock;
    // The key code sits in the last register of the block and counts only while the first one is
    // 1. Clearing that one afterwards keeps a later write to the block from repeating the key.
    if (touched(k + 1, k + kKeyRegisters) && regs_[size_t(k + 1)] == 1) {
        display_.key(regs_[size_t(k + kKeyRegisters)]);
        regs_[size_t(k + 1)] = 0;  // key taken
    }
    // A lease written from the console is copied to net, where render_display() looks for it.
    if (touched(kRegDhcpAddress, kRegDhcpAddress + 3))
        for (int i = 0; i < 4; ++i) net.lease[size_t(i)] = regs_[size_t(kRegDhcpAddress + i)];
}

void Device::add_event(uint8_t code, uint16_t p1, uint16_t p2, uint16_t p3) {
    Event e;
    e.at = now();
    e.code = code;
    e.p1 = p1;
    e.p2 = p2;
    e.p3 = p3;
    history_.events.push_back(e);
    // Kept a second time because tick() replaces history_ and merges extra_ back in; without this
    // the event would be lost at the next change.
    extra_.push_back(e);
    std::stable_sort(history_.events.begin(), history_.events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    number_within_second(history_.events);
    // The placement of records depends on their number, so the areas are written anew instead of
    // one record being appended.
    rebuild_data_memory();
    // Raised whenever the event list changes, here and in tick().
    ++events_version_;
}

void Device::apply_net_config(const NetConfig& c) {
    net = c;
    // Without DHCP the lease is cleared. With it an existing lease is kept, and an empty one gets
    // a fixed address.
    if (!net.dhcp) net.lease = {0, 0, 0, 0};
    else if (net.lease == std::array<int, 4>{0, 0, 0, 0}) net.lease = {192, 168, 1, 57};
    // Registers and net.lease hold the same address, so a change on this side is copied over as
    // well.
    for (int i = 0; i < 4; ++i) regs_[size_t(kRegDhcpAddress + i)] = uint16_t(net.lease[size_t(i)]);
}

}  // namespace samplersim
