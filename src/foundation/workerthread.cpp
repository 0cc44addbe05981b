#include "foundation/workerthread.h"

#include <exception>

#include "foundation/globals.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "platform/system.h"

namespace velt {

int64_t commandcontext::number(size_t i) const {
    std::string field = arg(i);
    return takenumberfield(field);
}

memblock commandcontext::takeblock(size_t i) {
    if (i >= cmd_.blocks.size()) return {};
    return std::move(cmd_.blocks[i]);
}

workerthread::workerthread(std::string name, const char* logtag) : name_(std::move(name)), log_(logtag) {}

void workerthread::addcommand(std::string name, commandhandler handler) { table_[std::move(name)] = std::move(handler); }

void workerthread::setperiodic(periodicwork fn) { periodic_ = std::move(fn); }

bool workerthread::runround() {
    bool work = false;
    for (size_t i = 0; i < maxcommandsperround && running; ++i) {
        std::optional<command> c = queue_.take();
        if (!c) break;
        work = true;
        commandcontext ctx(*c);
        auto it = table_.find(c->name);
        if (it == table_.end()) {
            log_("error cmd: %s", c->logline().c_str());
        } else {
            try {
                it->second(ctx);
            } catch (const std::exception& e) {
                log_("cmd %s failed: %s", it->first.c_str(), e.what());
            } catch (...) {
                log_("cmd %s failed", it->first.c_str());
            }
        }
        queue_.complete(c->callid, std::move(ctx.text()), ctx.value());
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
