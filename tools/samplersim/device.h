#pragma once
// The simulated sampler's state: register memory, data memories, clock, network and
// mail settings, and the side effects of register writes.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display.h"
#include "history.h"
#include "options.h"
#include "records.h"

namespace samplersim {

// Register numbers of the image.
constexpr int kRegDeviceCode = 0;
constexpr int kRegSerial = 2;           // text from byte 4
constexpr int kSerialBytes = 20;
constexpr int kRegClock = 127;          // day, month, year, hour, minute, second, set flag
constexpr int kRegKeyBlockPointer = 200;
constexpr int kRegVariant = 295;
constexpr int kRegDisplayPointer = 305;
constexpr int kRegDhcpAddress = 320;
constexpr int kRegName = 4140;
constexpr int kNameBytes = 20;
constexpr int kRegAnalogRange = 4749;
constexpr int kRegMailFlags = 6270;
constexpr int kMailFlagCount = 30;
constexpr int kRegProgramData = 8000;
constexpr int kRegFlowUnit = 8010;
constexpr int kRegFullScaleLow = 8013;
constexpr int kRegPrograms = 8150;
constexpr int kRegBottleFillStart = 9530;
constexpr int kRegBottleCounts = 9751;
constexpr int kRegBottleDuration = 9950;
constexpr int kKeyBlock = 1200;         // K: key press in K+1 .. K+8
constexpr int kDisplayMemory = 12000;   // D: 512 registers of display memory

constexpr uint32_t kRegisterMemoryBytes = 40000;
constexpr uint32_t kDataMemoryBytes = 1u << 20;
constexpr uint32_t kLogArea1 = 65536, kLogArea1Bytes = 49152;
constexpr uint32_t kLogArea2 = 114688, kLogArea2Bytes = 32768;
constexpr uint32_t kBottleArea = 524288;
constexpr int kBottleBlocks = 50, kProgramStartBlocks = 50;

struct NetConfig {
    std::array<int, 4> ip{192, 168, 1, 57}, mask{255, 255, 255, 0}, gateway{192, 168, 1, 1}, dns{192, 168, 1, 1};
    bool dhcp = true;
    std::array<int, 4> lease{192, 168, 1, 57};
};

struct MailConfig {
    std::string server = "mail.example.org", user = "sampler", password = "geheim",
                to = "labor@example.org", cc = "", from = "sk4@example.org",
                subject = "Probenehmer Meldung", text = "Testnachricht";
};

class Device {
public:
    explicit Device(const Options& options);

    // Memory reads: selector 1/3 register memory, 2/4 data memory. nullopt when the
    // range lies outside the memory.
    std::optional<std::vector<uint8_t>> read(int selector, uint32_t address, uint32_t length);
    // A register-memory write at a byte address; applies clock, name, key effects.
    bool write(uint32_t address, const std::vector<uint8_t>& data);

    DateTime now() const;
    // The clock before the set offset: the local time, or the time given with --clock.
    DateTime base_now() const;
    void add_event(uint8_t code, uint16_t p1 = 0, uint16_t p2 = 0, uint16_t p3 = 0);
    const std::vector<Event>& events() const { return history_.events; }
    uint64_t events_version() const { return events_version_; }
    uint16_t reg(int r) const { return regs_[size_t(r)]; }
    std::string name() const;

    // Account and service passwords.
    std::string user, password, pass_level2, pass_reboot;
    NetConfig net;
    MailConfig mail;
    // Mail flags are also registers; they follow the file when one is stored.
    void apply_net_config(const NetConfig& c);

    Display& display() { return display_; }
    void render_display();
    // Without a fixed last day the history keeps happening: what the programs do after
    // the start shows up as time passes. Cheap; call it often.
    void tick();

private:
    void build_registers(const Options& o);
    void rebuild_data_memory();
    void refresh_clock_registers();
    void apply_run_registers();  // active program and bottle registers of the latest run
    void on_registers_written(int first, int last);
    void set_text(int reg, int bytes, const std::string& text);

    std::vector<uint16_t> regs_;
    std::vector<uint16_t> fixed_;  // registers 0 .. end of the serial number
    std::vector<uint8_t> data_;
    History history_;
    uint64_t events_version_ = 1;
    int64_t clock_offset_s_ = 0;
    std::optional<DateTime> stopped_clock_;  // --clock: the time the clock stands at
    uint32_t seed_;
    int days_;
    bool live_;
    DateTime last_tick_;
    std::vector<Event> extra_;  // events of the device itself
    Display display_;
};

// Local wall-clock time.
DateTime local_now();

}  // namespace samplersim
