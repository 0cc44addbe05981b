// Paces the device link's waiting loops in 10 ms cycles without sleeping blindly.
//
// Every loop counts its time-outs in cycles of 10 ms. Instead of sleeping a whole cycle, the
// pacer waits on the transport and hands arriving bytes to the loop at once; the cycle count only
// advances when 10 ms of the program clock have passed, so every time-out keeps its length.
// When the program stops, a wait ends at once (the loop sees `running` cleared and leaves).
#pragma once

#include <cstdint>

#include "foundation/clock.h"
#include "foundation/globals.h"

namespace velt {

class cyclepacer {
public:
    static constexpr std::uint32_t kcyclems = 10;

    cyclepacer() { restart(); }

    // Starts counting afresh from now (after a blocking step such as a reconnect).
    void restart() { next_ = msnow() + kcyclems; }

    // Waits until the current cycle ends. Whenever bytes arrive before that, calls `handle()`;
    // returns true as soon as it does (the loop's goal is reached), false at the cycle's end.
    // With `eager` false the cycle is slept through and handled once at its end (for answers
    // that cannot be complete yet, so a slow line does not wake the loop for every byte).
    template <class transport, class fn>
    bool wait(transport& t, fn&& handle, bool eager = true) {
        for (;;) {
            std::int32_t left = static_cast<std::int32_t>(next_ - msnow());
            if (!running) return handle();
            if (!eager && left > 0) {
                running.sleep(static_cast<std::uint32_t>(left));
                continue;
            }
            if (left <= 0) {
                next_ += kcyclems;
                // Fell far behind (a long blocking send): count on from now.
                if (static_cast<std::int32_t>(msnow() - next_) > 10 * static_cast<std::int32_t>(kcyclems))
                    restart();
                return handle();
            }
            if (t.wait(static_cast<int>(left)) && handle()) return true;
        }
    }

private:
    std::uint32_t next_ = 0;
};

}  // namespace velt
