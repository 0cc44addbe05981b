/*
 * Drives a worker's thread. Each round takes jobs from the queue, then runs the periodic function,
 * and whether anything was done picks the short sleep or the wait for new work. start() launches
 * loop(), which repeats rounds until running clears and records its thread id meanwhile for
 * checkonitsthread().
 */
#include "foundation/workerthread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "foundation/globals.h"
#include "foundation/threads.h"
#include "platform/system.h"

namespace velt {

workerthread::workerthread(std::string name, const char* logtag) : log_(logtag), name_(std::move(name)) {}

void workerthread::setperiodic(periodicwork fn) { periodic_ = std::move(fn); }

bool workerthread::runround() {
    bool work = false;
    // The limit gives periodic work its turn even when jobs keep arriving, and a stop takes effect
    // between two jobs.
    for (size_t i = 0; i < maxcommandsperround && running; ++i) {
        std::unique_ptr<job> j = queue_.take();
        if (!j) break;
        work = true;
        j->run(log_);
    }
    if (periodic_ && running) {
        try {
            if (periodic_()) work = true;
        } catch (const std::exception& e) {
            log_("periodic work failed: %s", e.what());
        }
    }
    return work;
}

void workerthread::loop() {
    namethread(name_);
    loopthread_ = std::this_thread::get_id();
    while (running) {
        if (runround())
            platform::sleepms(busysleepms);
        else
            queue_.waitforwork(idlesleepms);
    }
    queue_.wakeall();
    loopthread_ = std::thread::id();
    log_("%s exit", name_.c_str());
    threadexit();
}

void workerthread::checkonitsthread(const char* what) const {
#ifdef VELT_CHECKED
    const std::thread::id owner = loopthread_;
    // An empty id means that no loop is running, so any thread passes.
    if (owner == std::thread::id() || owner == std::this_thread::get_id()) return;
    log_("fatal: %s used off %s", what, name_.c_str());
    std::fprintf(stderr, "veltconnect: %s used off %s\n", what, name_.c_str());
    std::abort();
#else
    (void)what;
#endif
}

int workerthread::start() {
    // exchange() lets a single caller through; later calls return 0 and start nothing.
    if (started_.exchange(true)) return 0;
    return startthread([this] { loop(); });
}

}  // namespace velt
