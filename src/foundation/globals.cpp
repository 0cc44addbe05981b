/*
 * Holds the process-wide values and ties the run flag to the platform's stop signal.
 */
#include "foundation/globals.h"

#include "platform/stopsignal.h"

namespace velt {

processvalues& process() {
    static processvalues values;
    return values;
}

runflag& runflag::operator=(bool on) noexcept {
    // Stored before the signal changes, so a wait woken by it already reads false.
    on_ = on;
    if (on)
        platform::lowerstop();
    else
        platform::raisestop();
    return *this;
}

bool runflag::sleep(uint32_t ms) const { return platform::sleepunlessstopped(ms) && on_; }

runflag running;
std::atomic<bool> restartrequested {false};
std::atomic<uint32_t> stopdeadline {0};
std::atomic<bool> filelogging {false};

}  // namespace velt
