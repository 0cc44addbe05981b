// The mirrored display of the sampler and its keys.
#include <algorithm>
#include <cstring>

#include "device/communicator.h"
#include "device/devicelinks.h"
#include "foundation/clock.h"
#include "platform/system.h"

namespace velt {

namespace {

constexpr std::uint32_t kdisplayreg = 305;
constexpr std::uint32_t kkeyreg = 200;
constexpr std::uint32_t kkeyregs = 8;
constexpr std::uint32_t kpacems = 200;
constexpr int kpanelreads = 150;  // 30 s at 200 ms

struct keyname {
    const char* name;
    int code;
};
constexpr keyname kkeys[] = {{"up", 66}, {"down", 68}, {"left", 65}, {"right", 67},
                             {"esc", 27}, {"ent", 10}};

}  // namespace

// A single digit gives its character code, so "7" is 55; a name that is neither in the table nor a
// digit gives 0.
int communicator::keycode(const std::string& name) {
    for (const keyname& k : kkeys)
        if (name == k.name) return k.code;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    return 0;
}

void communicator::drawdisplay(std::span<const std::uint8_t> memory,
                               std::vector<std::uint32_t>& pixels) {
    pixels.resize(static_cast<std::size_t>(kdisplaywidth * kdisplayheight));
    const std::size_t n = std::min<std::size_t>(memory.size(), kdisplaybytes);
    for (std::size_t k = 0; k < n; ++k) {
        const int column = static_cast<int>(k % kdisplaywidth);
        const int page = static_cast<int>(k / kdisplaywidth);
        for (int bit = 0; bit < 8; ++bit) {
            // Rows count upward from the bottom: bit 2 of page 1 lies 8 * 1 + 2 = 10 rows above
            // the last row, in row kdisplayheight - 11.
            const int row = kdisplayheight - 1 - (8 * page + bit);
            pixels[static_cast<std::size_t>(row * kdisplaywidth + column)] =
                (memory[k] >> bit & 1) ? kpixelon : kpixeloff;
        }
    }
}

image communicator::displayimage() const {
    std::lock_guard<std::mutex> g(displaylock_);
    return display_;
}

// Restarts the countdown unless it is -1, a value periodic() does not count down. The exchange
// loop keeps a -1 stored meanwhile by another thread from being overwritten.
void communicator::keeppanelalive() {
    int now = refresh_.load();
    while (now != -1 && !refresh_.compare_exchange_weak(now, kpanelreads)) {
    }
}

// Returns true when a read was due and tried, even if it failed; a failed try also uses up one
// count and the 200 ms pause.
bool communicator::periodic() {
    const std::uint32_t now = msnow();
    if (refresh_ == 0 || static_cast<std::int32_t>(now - nextread_) < 0) return false;
    int count = refresh_.load();
    while (count > 0 && !refresh_.compare_exchange_weak(count, count - 1)) {
    }
    nextread_ = now + kpacems;

    const std::uint32_t d = reg(kdisplayreg);
    // A register takes two bytes, so register d starts at byte 2 * d.
    const std::uint32_t address = 2 * d;
    std::vector<std::uint8_t> mem(3 * kblockbytes, 0);  // a TCP read comes in whole blocks
    if (!readmemory(memory::registers, address, kdisplaybytes, mem)) return true;

    // Compared before the copy below replaces the previous display bytes, or no change would show.
    if (std::memcmp(mem.data(), displaycopy_.data(), kdisplaybytes) != 0) displaychanged.note();
    std::memcpy(displaycopy_.data(), mem.data(), kdisplaybytes);
    if (address + kdisplaybytes <= kimagebytes)
        std::memcpy(image_.data() + address, mem.data(), kdisplaybytes);
    if (d == 0) return true;
    std::vector<std::uint32_t> pixels;
    drawdisplay({mem.data(), kdisplaybytes}, pixels);
    // The drawing is done before the lock is taken, so displayimage() waits only for the swap.
    std::lock_guard<std::mutex> g(displaylock_);
    if (display_.empty()) display_.open(kdisplaywidth, kdisplayheight, "display", kpixeloff);
    display_.pixels.swap(pixels);
    return true;
}

bool communicator::key(const std::string& name) {
    const int code = keycode(name);
    const std::uint32_t k = reg(kkeyreg);
    // The last register written is k + 8, which must stay below kregisters.
    if (k + 1 + kkeyregs > kregisters) return false;
    setreg(k + 1, 1);
    setreg(k + 2, 1);
    setreg(k + 3, 0);
    setreg(k + 8, static_cast<std::uint16_t>(code));
    // Sends k + 1 to k + 8 in one write; k + 4 to k + 7 go out with whatever the register image
    // holds.
    const bool ok = link_ && link_->write(k + 1, kkeyregs);
    keeppanelalive();
    nextread_ = 0;
    return ok;
}

}  // namespace velt
