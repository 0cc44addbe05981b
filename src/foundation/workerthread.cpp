#include "foundation/workerthread.h"

#include <exception>
#include <string_view>

#include "foundation/globals.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "platform/system.h"

namespace velt {

commandcontext::commandcontext(command& c) : cmd_(c), name_(c.name()), rest_(c.args()) {}

std::string commandcontext::textfield() {
    std::string f;
    str_getcolonseparatedsubstring(rest_, f);
    return f;
}

int64_t commandcontext::numberfield() { return takenumberfield(rest_); }

uint64_t commandcontext::hexfield() { return takehexfield(rest_); }

std::string commandcontext::restofline() {
    std::string r;
    r.swap(rest_);
    return r;
}

memblock commandcontext::takeblock(size_t i) {
    if (i >= cmd_.blocks.size()) return {};
    return std::move(cmd_.blocks[i]);
}

namespace {
// Commands whose arguments carry passwords; when one reaches a thread without a handler for
// it, the log names it but keeps its arguments out.
constexpr std::string_view commandswithsecrets[] = {"connect", "read", "changeuserpass"};

bool carriessecrets(std::string_view name) {
    for (std::string_view n : commandswithsecrets)
        if (n == name) return true;
    return false;
}
}  // namespace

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
        auto it = table_.find(ctx.name());
        if (it == table_.end()) {
            std::string_view args = carriessecrets(c->name()) ? std::string_view("(arguments not shown)") : c->args();
            log_("error cmd: %.*s=%.*s", static_cast<int>(c->name().size()), c->name().data(),
                 static_cast<int>(args.size()), args.data());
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
