// The web server's request threads: they take whole requests that the listener could not
// answer from memory, parse them, answer them through the server (session layer or file
// responder), write the reply's head and body in memory into the connection's send buffer,
// and hand it back to the listener. A connection goes to the thread that answered its last
// request when that one waits, else to any waiting thread, else into the queue all of them
// take from: its state stays in one thread's cache while it has work, and a busy thread holds
// no one back. They also run the minute sweep of idle sessions (internal to the web server).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "webui/weblimits.h"

namespace velt {

class webserver;
class weblistener;
class sessiontable;
struct webconnection;

constexpr int requestthreadcount = 5;
constexpr uint32_t sweepintervalms = 60000;

class requestthreads {
public:
    requestthreads(webserver& server, sessiontable& sessions, const webserverlimits& limits,
                   const std::atomic<bool>& stopping)
        : server_(server), sessions_(sessions), limits_(limits), stopping_(stopping) {}
    requestthreads(const requestthreads&) = delete;
    requestthreads& operator=(const requestthreads&) = delete;

    void setlistener(weblistener& listener) { listener_ = &listener; }
    // From the listener: a connection whose request has arrived whole.
    void push(webconnection* c);
    // When the first sweep of idle sessions is due.
    void schedulesweep(uint32_t at) { nextsweep_ = at; }
    // One request thread's loop, until the program stops running or the server is stopped;
    // `index` is the thread's own, 0 to requestthreadcount - 1.
    void run(int index);
    // Wakes every waiting thread (the server stops).
    void wakeall();
    // After every thread left: forgets what is queued.
    void clear();

private:
    void handle(webconnection& c);

    webserver& server_;
    sessiontable& sessions_;
    const webserverlimits& limits_;
    const std::atomic<bool>& stopping_;
    weblistener* listener_ = nullptr;
    std::atomic<uint32_t> nextsweep_{0};

    // One thread's place: whether it waits for work, and the connection handed to it.
    struct seat {
        std::condition_variable cv;
        bool waiting = false;
        webconnection* handed = nullptr;
    };
    std::mutex lock_;
    seat seats_[requestthreadcount];    // guarded by lock_
    std::deque<webconnection*> queue_;  // guarded by lock_
};

}  // namespace velt
