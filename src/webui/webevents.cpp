/*
 * Holds the process's one event handler behind a mutex and passes events to it.
 */
#include "webui/webevents.h"

#include <mutex>

namespace velt {
namespace {

std::mutex& handlerlock() {
    static std::mutex m;
    return m;
}
webeventhandler& handler() {
    static webeventhandler h;
    return h;
}

}  // namespace

void setwebeventhandler(webeventhandler h) {
    std::lock_guard g(handlerlock());
    handler() = std::move(h);
}

void callwebevent(const webevent& e) {
    webeventhandler h;
    {
        // Only the copy is made under the lock; the handler runs after its release, so it may
        // raise further events without deadlock.
        std::lock_guard g(handlerlock());
        h = handler();
    }
    if (h) h(e);
}

}  // namespace velt
