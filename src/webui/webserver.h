// The embedded HTTP server: one listener thread does all socket I/O (accept, receive,
// send, close) and wakes on socket events (an event poll: epoll on Linux); five request
// threads parse requests, run the session layer or the file responder (every status, open
// and read of a file, and the cache) and hand replies back. Large files are opened by the
// request thread and sent by the listener straight from the handle (sendfile).
// An HTTP/1.1 client without "Connection: close" keeps its connection for further requests
// (pipelined ones too) as long as each reply's length is known, up to a number of requests
// and an idle time; HTTP/1.0 clients and everything else get one reply and the close.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs.h"
#include "webui/httpreply.h"
#include "webui/httprequest.h"
#include "webui/websession.h"

namespace velt {

struct webconnection;
struct webserverio;

constexpr uint16_t defaulthttpport = 47234;
constexpr int requestthreads = 5;
constexpr uint32_t idleconnectionms = 120000;
constexpr uint32_t sweepintervalms = 60000;
constexpr size_t maxconnections = 1000;  // beyond this, new connections are closed at once
constexpr size_t sendchunk = 8192;
constexpr int maxservers = 5;
constexpr uint32_t inlinesweepms = 1000;

// What one client and all of them together may hold of the server.
struct webserverlimits {
    uint32_t headms = 30000;     // from a request's first byte to the end of its head
    uint32_t bodyms = 60000;     // the longest pause in a body
    uint32_t sendms = 120000;    // the longest pause of a reader of a reply
    uint32_t idlems = idleconnectionms;  // a connection that sends nothing
    uint32_t keepalivems = 15000;        // a kept connection waiting for its next request
    size_t requestsperconnection = 1000;  // the reply to the last one closes
    size_t connectionsperaddress = 64;
    size_t bufferbudget = size_t(256) * 1024 * 1024;  // received bytes held for all connections
    size_t sessionsperaddress = 200;
    size_t blockedids = 10000;
    loginlimits login;
};

class webserver {
public:
    webserver();
    ~webserver();
    webserver(const webserver&) = delete;
    webserver& operator=(const webserver&) = delete;

    // Starts the listener and the request threads; false when 5 servers run already.
    bool start(uint16_t port, std::string_view name);
    // Stops the threads and frees everything (also done when the program stops running).
    void stop();

    // The port actually bound (0 until listening).
    uint16_t port() const { return listening_ ? uint16_t(port_.load()) : 0; }
    bool listening() const { return listening_; }
    const std::string& name() const { return name_; }

    // Answers one complete request (what a request thread does; public for tests).
    httpreply answer(const httprequest& request);

    // The session layer's entry: ".cgi" requests.
    httpreply handlescript(const httprequest& request);
    // The file responder.
    httpreply servefile(const httprequest& request);

    // Frees sessions idle for more than ten minutes.
    void sweepsessions();
    size_t sessioncount();
    size_t blockedcount();
    // Runs f on the session with that id under the sessions lock (for tests and tools).
    template <typename F>
    bool withsession(std::string_view id, F f) {
        std::lock_guard g(sessionslock_);
        auto at = sessions_.find(std::string(id));
        if (at == sessions_.end()) return false;
        f(*at->second);
        return true;
    }
    // Whether a client address has a session that completed the server login.
    bool loggedinclient(std::string_view address);
    // Whether a session of that id lives, belongs to that client address and may upload
    // (it is local or logged in).
    bool uploadallowed(std::string_view id, std::string_view address);

    // Small files of the data and program folders served from memory, checked against the
    // file's status on every request; at most this much, files up to filecachemax each.
    static constexpr size_t filecachebudget = 1024 * 1024;
    static constexpr size_t filecachemax = 64 * 1024;

    // Open connections (sockets the listener holds).
    size_t connectioncount() const { return connectioncount_; }

    // For tests only: other bounds (short deadlines, a small budget); before start().
    void setlimits(const webserverlimits& l) { limits_ = l; }
    const webserverlimits& limits() const { return limits_; }
    // The login's back-off and password checks (for tests and benchmarks: its counts).
    loginguard& login() { return login_; }

private:
    friend class websession;
    void listenerloop();
    void requestloop();
    void handleconnection(webconnection* c);
    void receive(webconnection& c, uint32_t now);
    void sendsome(webconnection& c, uint32_t now);
    void freesession(websession* s);
    void freeidlesessions(uint32_t now, bool timedonly, const websession* keep);
    websession* newsession(const httprequest& r);
    void blockid(const std::string& id);
    std::string newsessionid(std::string_view client);
    void closeconnection(webconnection& c);
    void acceptwaiting(uint32_t now);
    void settle(webconnection& c, uint32_t now);
    void headcomplete(webconnection& c, uint32_t now);
    void replywith(webconnection& c, httpreply reply, uint32_t now, bool keep = false);
    bool advance(webconnection& c, uint32_t now);
    void nextrequest(webconnection& c, uint32_t now);
    std::shared_ptr<const std::string> cachedfile(const std::string& path, const platform::filestatus& st);
    void checkdeadlines(uint32_t now);

    std::atomic<uint32_t> port_{0};
    std::string name_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    uint32_t sessioncounter_ = 0;               // guarded by sessionslock_
    std::recursive_mutex sessionslock_;
    // Guarded by sessionslock_: sessions by id and by client address (oldest first), the
    // blocked ids (newest limits_.blockedids kept) in the order they came.
    std::unordered_map<std::string, std::unique_ptr<websession>> sessions_;
    std::unordered_map<std::string, std::vector<websession*>> sessionsbyaddress_;
    std::unordered_set<std::string> blocked_;
    std::deque<std::string> blockedorder_;
    size_t blockedcount_ = 0;
    uint32_t nextinlinesweep_ = 0;
    webserverlimits limits_;
    std::atomic<size_t> connectioncount_{0};
    std::atomic<uint32_t> nextsweep_{0};

    // Connections whose request is complete up to a line feed, waiting for a request thread.
    std::mutex queuelock_;
    std::condition_variable queuecv_;
    std::deque<webconnection*> queue_;

    struct cachedentry {
        platform::filestatus status;
        std::shared_ptr<const std::string> data;
    };
    std::mutex cachelock_;
    std::unordered_map<std::string, cachedentry> filecache_;  // guarded by cachelock_
    size_t filecachebytes_ = 0;                                // guarded by cachelock_

    loginguard login_;
    std::unique_ptr<webserverio> io_;  // sockets and connections, owned by the listener
    std::thread listener_;
    std::vector<std::thread> workers_;
    bool started_ = false;
    int serverslot_ = -1;
};

// The program's one server, started at start-up on the HTTP port (the next free one when it
// is taken) with the server name "Velt-Connect".
webserver& programwebserver();
bool startprogramwebserver(int port);

}  // namespace velt
