#include "foundation/lock.h"

#include <chrono>

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"main"};
}

void lockcell::lock() {
    // A deadline on the system clock makes the library wait with pthread_mutex_timedlock, which
    // the thread sanitizer understands; a steady-clock wait uses a call it does not see. The
    // bound only decides when to log and wait again, so a clock step does no harm.
    while (!m_.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(lockwaitms))) {
        log_("lock %p: no access within %u ms, waiting again", static_cast<void*>(this), lockwaitms);
    }
}

}  // namespace velt
