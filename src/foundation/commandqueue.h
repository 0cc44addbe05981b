// commandqueue: the queue of a worker thread. It holds jobs: one typed command each, bound to
// the handler that runs it and to the answer of the poster's ticket (foundation/workerthread.h
// makes them; nobody else needs to). Any thread pushes; only the worker takes. Urgent jobs (a
// page that waits for its answer) go before the queued ones but keep their own order.
//
// Lock: one std::mutex, held only to push or take a job; jobs run and answers are waited for
// without it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace velt {

using memblock = std::vector<uint8_t>;

// One queued command. Destroyed without run(), its ticket ends without an answer.
class job {
public:
    virtual ~job() = default;
    // Runs the command on the worker thread and answers its ticket.
    virtual void run(const logmodule& log) = 0;
    // "name=a,b" for log lines only: line breaks show as spaces, secrets are left out.
    virtual std::string logline() const = 0;
};

class commandqueue {
public:
    void push(std::unique_ptr<job> j, bool urgent = false);

    // Worker side.
    std::unique_ptr<job> take();
    // Waits until a job is waiting or ms have passed; true when one is waiting.
    bool waitforwork(uint32_t ms);
    size_t pending() const;
    // Wakes the worker (used when the program stops).
    void wakeall();

private:
    struct entry {
        std::unique_ptr<job> j;
        bool urgent = false;
    };
    mutable std::mutex m_;
    std::condition_variable work_;
    std::deque<entry> queue_;  // guarded by m_
    size_t urgent_ = 0;        // urgent entries at the head; guarded by m_
};

}  // namespace velt
