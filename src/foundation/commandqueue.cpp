#include "foundation/commandqueue.h"

#include <chrono>

#include "foundation/globals.h"
#include "foundation/threads.h"

namespace velt {

namespace {
// Commands whose arguments carry passwords.
constexpr std::string_view commandswithsecrets[] = {"connect", "read", "changeuserpass"};
}  // namespace

bool carriessecrets(std::string_view name) {
    for (std::string_view n : commandswithsecrets)
        if (n == name) return true;
    return false;
}

const std::string& command::arg(size_t i) const {
    static const std::string none;
    return i < args.size() ? args[i] : none;
}

std::string command::logline() const {
    std::string line = name;
    if (!args.empty()) {
        line += '=';
        if (carriessecrets(name)) {
            line += "(arguments not shown)";
        } else {
            for (size_t i = 0; i < args.size(); ++i) {
                if (i) line += ',';
                line += args[i];
            }
        }
    }
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

void commandqueue::post(std::string name, commandargs args, std::vector<memblock> blocks) {
    {
        std::lock_guard<std::mutex> g(m_);
        queue_.push_back(command {std::move(name), std::move(args), std::move(blocks), 0});
    }
    work_.notify_all();
}

bool commandqueue::runcall(command c, bool first, uint32_t timeoutms, uint32_t pollms, result& out) {
    // Calls that go first take turns: each would otherwise overtake the one before it.
    std::unique_lock<std::mutex> turn(callers_, std::defer_lock);
    if (first) turn.lock();
    constexpr uint32_t mintimeout = 5;
    if (timeoutms < mintimeout) timeoutms = mintimeout;
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(m_);
        id = nextid_++;
        results_[id] = result {};
        c.callid = id;
        if (first)
            queue_.push_front(std::move(c));
        else
            queue_.push_back(std::move(c));
    }
    work_.notify_all();
    // Waiting is bounded by the time-out and by a stop of the program; pollms only sets how
    // often `running` is looked at (1 ms in interactive mode, as for all UI waits).
    uint32_t step = (pollms == 0 || interactivemode()) ? 1 : pollms;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        auto it = results_.find(id);
        if (it->second.ready) {
            out = std::move(it->second);
            results_.erase(it);
            return true;
        }
        if (!running) break;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        done_.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(step)));
    }
    // Given up: a late result of this call is dropped.
    results_.erase(id);
    for (command& waiting : queue_) {
        if (waiting.callid == id) {
            waiting.callid = 0;
            break;
        }
    }
    return false;
}

std::optional<std::string> commandqueue::call(std::string name, commandargs args, std::vector<memblock> blocks,
                                              uint32_t timeoutms, uint32_t pollms) {
    result r;
    if (!runcall(command {std::move(name), std::move(args), std::move(blocks), 0}, true, timeoutms, pollms, r))
        return std::nullopt;
    return std::move(r.text);
}

int32_t commandqueue::callstatus(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks,
                                 uint32_t timeoutms, uint32_t pollms) {
    result r;
    if (!runcall(command {std::move(name), std::move(args), std::move(blocks), 0}, true, timeoutms, pollms, r) ||
        !r.value)
        return fallback;
    return *r.value;
}

std::optional<std::string> commandqueue::callinorder(std::string name, commandargs args, std::vector<memblock> blocks,
                                                     uint32_t timeoutms) {
    result r;
    if (!runcall(command {std::move(name), std::move(args), std::move(blocks), 0}, false, timeoutms, callpollms, r))
        return std::nullopt;
    return std::move(r.text);
}

int32_t commandqueue::callstatusinorder(std::string name, commandargs args, int32_t fallback,
                                        std::vector<memblock> blocks, uint32_t timeoutms) {
    result r;
    if (!runcall(command {std::move(name), std::move(args), std::move(blocks), 0}, false, timeoutms, callpollms, r) ||
        !r.value)
        return fallback;
    return *r.value;
}

std::optional<command> commandqueue::take() {
    std::lock_guard<std::mutex> g(m_);
    if (queue_.empty()) return std::nullopt;
    command c = std::move(queue_.front());
    queue_.pop_front();
    return c;
}

bool commandqueue::waitforwork(uint32_t ms) {
    std::unique_lock<std::mutex> lk(m_);
    return work_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !queue_.empty() || !running; }) &&
           !queue_.empty();
}

void commandqueue::complete(uint64_t callid, std::optional<std::string> text, std::optional<int32_t> value) {
    if (callid == 0) return;
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = results_.find(callid);
        if (it == results_.end()) return;
        it->second.ready = true;
        it->second.text = std::move(text);
        it->second.value = value;
    }
    done_.notify_all();
}

size_t commandqueue::pending() const {
    std::lock_guard<std::mutex> g(m_);
    return queue_.size();
}

void commandqueue::wakeall() {
    work_.notify_all();
    done_.notify_all();
}

}  // namespace velt
