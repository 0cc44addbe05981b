#include "foundation/workerthread.h"

#include <exception>

#include "foundation/globals.h"
#include "foundation/threads.h"
#include "platform/system.h"

namespace velt {

workerthread::workerthread(std::string name, const char* logtag) : log_(logtag), name_(std::move(name)) {}

void workerthread::setperiodic(periodicwork fn) { periodic_ = std::move(fn); }

bool workerthread::runround() {
    bool work = false;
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
    while (running) {
        if (runround())
            platform::sleepms(busysleepms);
        else
            queue_.waitforwork(idlesleepms);
    }
    queue_.wakeall();
    log_("%s exit", name_.c_str());
    threadexit();
}

int workerthread::start() {
    if (started_.exchange(true)) return 0;
    return startthread([this] { loop(); });
}

}  // namespace velt
