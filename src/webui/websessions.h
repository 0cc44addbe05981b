// The server's table of sessions: sessions by id and by client address, the ids of sessions
// that are gone (a page that asks with one is told to reload, once), and the sweeps that free
// idle sessions. Its entry routes each ".cgi" request to its session, making one when new.
// Lock: one recursive lock guards the table; a session's own lock is taken after it, never
// before, and the table's lock is not held while a session handles its request.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "webui/httpreply.h"
#include "webui/weblimits.h"
#include "webui/websession.h"

namespace velt {

struct httprequest;

constexpr uint32_t inlinesweepms = 1000;

// Whether a request's path is the session layer's (pages and their events): "default" (the
// address without a path) and ".cgi".
bool sessionpath(std::string_view path);

class sessiontable {
public:
    sessiontable(const webserverlimits& limits, loginguard& login) : limits_(limits), login_(login) {}
    sessiontable(const sessiontable&) = delete;
    sessiontable& operator=(const sessiontable&) = delete;

    // Answers a ".cgi" request through its session; new sessions get that title and port.
    httpreply answer(const httprequest& request, std::string_view title, uint32_t port);

    // Frees sessions idle for more than ten minutes.
    void sweep();
    // Frees every session and forgets the blocked ids (the server stops).
    void clear();
    size_t count();
    size_t blockedcount();
    // Runs f on the session with that id under the table's lock.
    template <typename F>
    bool with(std::string_view id, F f) {
        std::lock_guard g(lock_);
        auto at = sessions_.find(std::string(id));
        if (at == sessions_.end()) return false;
        f(*at->second);
        return true;
    }
    // Whether a client address has a session that completed the server login.
    bool loggedinclient(std::string_view address);
    // Whether a request may see the device data kept in memory: it is local, or its client
    // address has logged in.
    bool devicedataallowed(const httprequest& r);
    // Whether a session of that id lives, belongs to that client address and may upload.
    bool uploadallowed(std::string_view id, std::string_view address);

private:
    // Under the lock: the session of that id, or nothing.
    websession* find(const std::string& id);
    // Under the lock, for the id of a session that is not there: whether it was blocked
    // already (the page was told to reload once); else it is blocked now.
    bool refuseunknown(const std::string& id);
    websession* newsession(const httprequest& r, std::string_view title, uint32_t port);
    uint32_t idlelife(const websession& s) const;
    std::string newsessionid(std::string_view client);
    void free(websession* s);
    void freeidle(uint32_t now, bool timedonly, const websession* keep);
    void blockid(const std::string& id);

    const webserverlimits& limits_;
    loginguard& login_;
    std::recursive_mutex lock_;
    // Guarded by lock_: sessions by id and by client address (oldest first), the blocked ids
    // (newest limits_.blockedids kept) in the order they came.
    std::unordered_map<std::string, std::unique_ptr<websession>> sessions_;
    std::unordered_map<std::string, std::vector<websession*>> byaddress_;
    std::unordered_set<std::string> blocked_;
    std::deque<std::string> blockedorder_;
    size_t blockedcount_ = 0;
    uint32_t counter_ = 0;
    uint32_t nextinlinesweep_ = 0;
};

}  // namespace velt
