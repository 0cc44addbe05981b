// workerthread: a command-driven thread. It names itself, then, while `running`, takes up to
// 1000 commands per round from its queue and runs each one's handler (unknown names log
// "error cmd: " and the command's log line), runs its periodic function, and sleeps 1 ms after a round with work or
// up to 100 ms (woken by a new command) after an idle one. At the end it logs
// "<name> exit" and reports its end.
//
// The command table belongs to the area that owns the thread: register handlers (and the
// periodic function) before the thread starts.
//
//   auto& dm = velt::workers::datamanager();
//   dm.addcommand("getdatalist", [](velt::commandcontext& c) { c.settext(daylist()); });
//   dm.addcommand("devdata", [](velt::commandcontext& c) {
//       const std::string& serial = c.arg(0);
//       auto regs = c.takeblock(0);  // owned from here on
//   });
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/commandqueue.h"
#include "foundation/log.h"

namespace velt {

// What a handler sees of the command it runs, and where it puts its result.
class commandcontext {
public:
    explicit commandcontext(command& c) : cmd_(c) {}

    const std::string& name() const { return cmd_.name; }
    const commandargs& args() const { return cmd_.args; }
    // Argument i; empty when there is none.
    const std::string& arg(size_t i) const { return cmd_.arg(i); }
    // Argument i as a decimal number (leading spaces and a sign allowed; 0 when there is none).
    int64_t number(size_t i) const;
    // The command as its log line shows it.
    std::string logline() const { return cmd_.logline(); }

    std::vector<memblock>& blocks() { return cmd_.blocks; }
    memblock takeblock(size_t i);  // empty when there is no such block

    bool synchronous() const { return cmd_.callid != 0; }
    void settext(std::string text) { text_ = std::move(text); }
    void setvalue(int32_t v) { value_ = v; }

    std::optional<std::string>& text() { return text_; }
    std::optional<int32_t>& value() { return value_; }

private:
    command& cmd_;
    std::optional<std::string> text_;
    std::optional<int32_t> value_;
};

using commandhandler = std::function<void(commandcontext&)>;
// Periodic work after the commands of a round; returns true when it did something.
using periodicwork = std::function<bool()>;

class workerthread {
public:
    static constexpr size_t maxcommandsperround = 1000;
    static constexpr uint32_t busysleepms = 1;
    static constexpr uint32_t idlesleepms = 100;

    workerthread(std::string name, const char* logtag);

    void addcommand(std::string name, commandhandler handler);
    void setperiodic(periodicwork fn);

    commandqueue& queue() { return queue_; }
    const std::string& name() const { return name_; }

    // Shorthands for the queue.
    void post(std::string name, commandargs args = {}, std::vector<memblock> blocks = {}) {
        queue_.post(std::move(name), std::move(args), std::move(blocks));
    }
    std::optional<std::string> call(std::string name, commandargs args = {}, std::vector<memblock> blocks = {},
                                    uint32_t timeoutms = commandqueue::calltimeoutms) {
        return queue_.call(std::move(name), std::move(args), std::move(blocks), timeoutms);
    }
    int32_t callstatus(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks = {},
                       uint32_t timeoutms = commandqueue::calltimeoutms) {
        return queue_.callstatus(std::move(name), std::move(args), fallback, std::move(blocks), timeoutms);
    }
    std::optional<std::string> callinorder(std::string name, commandargs args = {}, std::vector<memblock> blocks = {},
                                           uint32_t timeoutms = commandqueue::calltimeoutms) {
        return queue_.callinorder(std::move(name), std::move(args), std::move(blocks), timeoutms);
    }
    int32_t callstatusinorder(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks = {},
                              uint32_t timeoutms = commandqueue::calltimeoutms) {
        return queue_.callstatusinorder(std::move(name), std::move(args), fallback, std::move(blocks), timeoutms);
    }

    // Starts the thread; returns its registry number (0 when it could not start).
    int start();
    bool started() const { return started_; }
    // One round on the calling thread; true when it did work. For the loop and for tests.
    bool runround();
    // The loop itself (runs until `running` is cleared).
    void loop();

private:
    std::string name_;
    logmodule log_;
    commandqueue queue_;
    std::map<std::string, commandhandler, std::less<>> table_;
    periodicwork periodic_;
    std::atomic<bool> started_ {false};
};

}  // namespace velt
