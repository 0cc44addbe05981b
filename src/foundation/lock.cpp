#include "foundation/lock.h"

#include <chrono>

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"main"};
}

void lockcell::lock() {
    while (!m_.try_lock_for(std::chrono::milliseconds(lockwaitms))) {
        log_("lock %p: no access within %u ms, waiting again", static_cast<void*>(this), lockwaitms);
    }
}

}  // namespace velt
