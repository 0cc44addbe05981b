// The embedded HTTP/1.0 server: one listener thread does all socket I/O (accept, receive,
// send, close) and wakes on socket events; five request threads parse requests, run the
// session layer or the file responder and hand replies back. Every reply closes its
// connection.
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
#include <unordered_set>
#include <vector>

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
    // Runs f on the session with that id under the sessions lock (for tests and tools).
    template <typename F>
    bool withsession(std::string_view id, F f) {
        std::lock_guard g(sessionslock_);
        for (auto& s : sessions_)
            if (s && s->id == id) {
                f(*s);
                return true;
            }
        return false;
    }
    // Whether a client address has a session that completed the server login.
    bool loggedinclient(std::string_view address);

private:
    friend class websession;
    void listenerloop();
    void requestloop();
    void handleconnection(webconnection* c);
    void receive(webconnection& c, uint32_t now);
    void sendsome(webconnection& c, uint32_t now);
    void freesession(websession* s);
    std::string newsessionid(std::string_view client);

    std::atomic<uint32_t> port_{0};
    std::string name_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    uint32_t sessioncounter_ = 0;               // guarded by sessionslock_
    std::recursive_mutex sessionslock_;
    std::vector<std::unique_ptr<websession>> sessions_;
    std::unordered_set<std::string> blocked_;  // never shortened
    size_t blockedcount_ = 0;
    std::atomic<uint32_t> nextsweep_{0};

    // Connections whose request is complete up to a line feed, waiting for a request thread.
    std::mutex queuelock_;
    std::condition_variable queuecv_;
    std::deque<webconnection*> queue_;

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
