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

uint64_t commandqueue::startcall(command c) {
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(m_);
        id = nextid_++;
        result_ = result {};
        result_.callid = id;
        c.callid = id;
        queue_.push_front(std::move(c));
    }
    work_.notify_all();
    return id;
}

bool commandqueue::waitresult(uint64_t id, uint32_t timeoutms, uint32_t pollms, result& out) {
    constexpr uint32_t mintimeout = 5;
    if (timeoutms < mintimeout) timeoutms = mintimeout;
    // Waiting is bounded by the time-out and by a stop of the program; pollms only sets how
    // often `running` is looked at (1 ms in interactive mode, as for all UI waits).
    uint32_t step = (pollms == 0 || interactivemode()) ? 1 : pollms;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (result_.callid == id && result_.ready) {
            out = std::move(result_);
            result_ = result {};
            return true;
        }
        if (!running) break;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        auto wake = std::min(deadline, now + std::chrono::milliseconds(step));
        done_.wait_until(lk, wake);
    }
    // Given up: a late result of this call is dropped.
    if (result_.callid == id) result_ = result {};
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->callid == id) {
            it->callid = 0;
            break;
        }
    }
    return false;
}

std::optional<std::string> commandqueue::call(std::string name, commandargs args, std::vector<memblock> blocks,
                                              uint32_t timeoutms, uint32_t pollms) {
    std::lock_guard<std::mutex> caller(callers_);
    uint64_t id = startcall(command {std::move(name), std::move(args), std::move(blocks), 0});
    result r;
    if (!waitresult(id, timeoutms, pollms, r)) return std::nullopt;
    return std::move(r.text);
}

int32_t commandqueue::callstatus(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks,
                                 uint32_t timeoutms, uint32_t pollms) {
    std::lock_guard<std::mutex> caller(callers_);
    uint64_t id = startcall(command {std::move(name), std::move(args), std::move(blocks), 0});
    result r;
    if (!waitresult(id, timeoutms, pollms, r) || !r.value) return fallback;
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
        if (result_.callid != callid) return;
        result_.ready = true;
        result_.text = std::move(text);
        result_.value = value;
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
