// commandqueue: the text-command queue of a worker thread. Any thread posts commands
// ("name=arg1,arg2"); synchronous callers put theirs at the head and wait for its result.
// A command may carry owned memory blocks (register images, memory areas): they move with
// the command to the worker, which owns them from then on.
//
//   queue.post("connect=usb");
//   queue.post("devdata=" + serial, std::move(blocks));
//   auto days = queue.call("getdatalist");                  // up to 60000 ms
//   int32_t on = queue.callstatus("getprogramactivestatus=3", 0);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

using memblock = std::vector<uint8_t>;

struct command {
    std::string line;  // cut at its first CR or LF
    std::vector<memblock> blocks;
    uint64_t callid = 0;  // non-zero for a synchronous call

    // Everything before the first "=" (the whole line without one).
    std::string_view name() const;
    // Everything after the first "=" (empty without one).
    std::string_view args() const;
};

class commandqueue {
public:
    static constexpr uint32_t calltimeoutms = 60000;
    static constexpr uint32_t callpollms = 10;
    static constexpr size_t formatbuffer = 10000;

    void post(std::string_view line, std::vector<memblock> blocks = {});
    void postf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Runs the command next and waits for its text result; nullopt on time-out, when the
    // program stops, or when the command gave no text.
    std::optional<std::string> call(std::string_view line, std::vector<memblock> blocks = {},
                                    uint32_t timeoutms = calltimeoutms, uint32_t pollms = callpollms);
    // The same for a status value; `fallback` when none came.
    int32_t callstatus(std::string_view line, int32_t fallback, std::vector<memblock> blocks = {},
                       uint32_t timeoutms = calltimeoutms, uint32_t pollms = callpollms);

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
        uint64_t callid = 0;
        bool ready = false;
        std::optional<std::string> text;
        std::optional<int32_t> value;
    };
    bool waitresult(uint64_t id, uint32_t timeoutms, uint32_t pollms, result& out);
    uint64_t startcall(std::string_view line, std::vector<memblock> blocks);

    std::mutex callers_;  // one synchronous caller at a time
    mutable std::mutex m_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<command> queue_;
    uint64_t nextid_ = 1;
    result result_;
};

}  // namespace velt
