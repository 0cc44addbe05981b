// commandqueue: the command queue of a worker thread. Any thread posts commands: a name from
// the worker's table, its arguments as separate texts (any of them may hold commas) and,
// optionally, owned memory blocks (register images, memory areas) that move with the command
// to the worker, which owns them from then on. Synchronous callers put theirs at the head and
// wait for its result.
//
//   queue.post("connect", {"tcp", host, user, password});
//   queue.post("devdata", {serial}, std::move(blocks));
//   auto days = queue.call("getdatalist");                      // up to 60000 ms
//   int32_t on = queue.callstatus("getprogramactivestatus", {"3"}, 0);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

using memblock = std::vector<uint8_t>;
using commandargs = std::vector<std::string>;

struct command {
    std::string name;
    commandargs args;
    std::vector<memblock> blocks;
    uint64_t callid = 0;  // non-zero for a synchronous call

    // Argument i; empty when there is none.
    const std::string& arg(size_t i) const;
    // "name=a,b,c" (just "name" without arguments), for log lines only: line breaks show as
    // spaces, and the arguments of commands that carry credentials are left out.
    std::string logline() const;
};

// True for the commands whose arguments hold passwords (their log lines leave them out).
bool carriessecrets(std::string_view commandname);

class commandqueue {
public:
    static constexpr uint32_t calltimeoutms = 60000;
    static constexpr uint32_t callpollms = 10;

    void post(std::string name, commandargs args = {}, std::vector<memblock> blocks = {});

    // Runs the command next and waits for its text result; nullopt on time-out, when the
    // program stops, or when the command gave no text.
    std::optional<std::string> call(std::string name, commandargs args = {}, std::vector<memblock> blocks = {},
                                    uint32_t timeoutms = calltimeoutms, uint32_t pollms = callpollms);
    // The same for a status value; `fallback` when none came.
    int32_t callstatus(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks = {},
                       uint32_t timeoutms = calltimeoutms, uint32_t pollms = callpollms);
    // Calls that wait their turn behind the commands already queued: for a caller that must know
    // how the work it posted before has ended.
    std::optional<std::string> callinorder(std::string name, commandargs args = {}, std::vector<memblock> blocks = {},
                                           uint32_t timeoutms = calltimeoutms);
    int32_t callstatusinorder(std::string name, commandargs args, int32_t fallback, std::vector<memblock> blocks = {},
                              uint32_t timeoutms = calltimeoutms);

    // Worker side.
    std::optional<command> take();
    // Waits until a command is waiting or ms have passed; true when one is waiting.
    bool waitforwork(uint32_t ms);
    // Hands the result of a synchronous command back to its caller (ignored when the caller
    // has given up meanwhile).
    void complete(uint64_t callid, std::optional<std::string> text, std::optional<int32_t> value);
    size_t pending() const;
    // Wakes waiting callers and the worker (used when the program stops).
    void wakeall();

private:
    struct result {
        bool ready = false;
        std::optional<std::string> text;
        std::optional<int32_t> value;
    };
    bool runcall(command c, bool first, uint32_t timeoutms, uint32_t pollms, result& out);

    std::mutex callers_;  // one caller at a time among those that go first
    mutable std::mutex m_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<command> queue_;
    uint64_t nextid_ = 1;
    std::map<uint64_t, result> results_;  // of the calls being waited for
};

}  // namespace velt
