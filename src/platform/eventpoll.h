// Waiting for many sockets at once. Each socket is registered with what it waits for, and
// changed only when that changes; a wait reports just the sockets that are ready, so its cost
// follows the events, not the number of sockets. wake() from any thread ends a wait early.
//
//   platform::eventpoll ep;
//   ep.add(sock, platform::pollread, &conn);
//   std::vector<platform::eventpoll::event> ready;
//   ep.wait(ready, 100);   // ready[i].key == &conn, ready[i].ready has pollread
//   ep.remove(sock);       // before the socket closes
#pragma once

#include <memory>
#include <vector>

#include "platform/socket.h"

namespace velt::platform {

class eventpoll {
public:
    struct event {
        void* key = nullptr;
        short ready = 0;  // pollflags, plus pollhangup / pollerror
    };

    eventpoll();
    ~eventpoll();
    eventpoll(const eventpoll&) = delete;
    eventpoll& operator=(const eventpoll&) = delete;

    // False when the system refused the poll or its wake-up channel.
    bool valid() const;
    // want: pollflags (not 0: a socket that waits for nothing is removed instead).
    bool add(const socket& s, short want, void* key);
    bool change(const socket& s, short want, void* key);
    void remove(const socket& s);
    // Waits up to timeoutms (0 = just look) and puts the ready sockets into `out` (cleared
    // first); returns their number, -1 on error. A wake() ends the wait with what is ready.
    int wait(std::vector<event>& out, int timeoutms);
    // Safe from any thread while the poll exists.
    void wake();

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

}  // namespace velt::platform
