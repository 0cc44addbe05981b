// The embedded HTTP server: one listener thread does all socket I/O (accept, receive,
// send, close) and wakes on socket events (weblistener.h); five request threads parse
// requests, run the session layer (websessions.h) or the file responder (webfiles.h: every
// status, open and read of a file, and the cache) and hand replies back (webrequests.h).
// Large files are opened by the request thread and sent by the listener straight from the
// handle (sendfile).
// An HTTP/1.1 client without "Connection: close" keeps its connection for further requests
// (pipelined ones too) as long as each reply's length is known, up to a number of requests
// and an idle time; HTTP/1.0 clients and everything else get one reply and the close.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webui/httpreply.h"
#include "webui/httprequest.h"
#include "webui/webfiles.h"
#include "webui/weblimits.h"
#include "webui/weblogin.h"
#include "webui/websession.h"
#include "webui/websessions.h"

namespace velt {

class weblistener;
class requestthreads;

constexpr uint16_t defaulthttpport = 47234;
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
    void sweepsessions() { sessions_.sweep(); }
    size_t sessioncount() { return sessions_.count(); }
    size_t blockedcount() { return sessions_.blockedcount(); }
    // Runs f on the session with that id under the sessions lock (for tests and tools).
    template <typename F>
    bool withsession(std::string_view id, F f) {
        return sessions_.with(id, f);
    }
    // Whether a client address has a session that completed the server login.
    bool loggedinclient(std::string_view address) { return sessions_.loggedinclient(address); }
    // Whether a session of that id lives, belongs to that client address and may upload
    // (it is local or logged in).
    bool uploadallowed(std::string_view id, std::string_view address) { return sessions_.uploadallowed(id, address); }

    // Small files of the data and program folders served from memory, checked against the
    // file's status on every request; at most this much, files up to filecachemax each.
    static constexpr size_t filecachebudget = fileresponder::filecachebudget;
    static constexpr size_t filecachemax = fileresponder::filecachemax;

    // Open connections (sockets the listener holds).
    size_t connectioncount() const { return connectioncount_; }

    // For tests only: other bounds (short deadlines, a small budget); before start().
    void setlimits(const webserverlimits& l) { limits_ = l; }
    const webserverlimits& limits() const { return limits_; }
    // The login's back-off and password checks (for tests and benchmarks: its counts).
    loginguard& login() { return login_; }

private:
    void listenerthread();
    void requestthread(int index);
    void threadleft();

    std::atomic<uint32_t> port_{0};
    std::string name_;
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> connectioncount_{0};
    webserverlimits limits_;
    loginguard login_;
    sessiontable sessions_{limits_, login_};
    fileresponder files_;
    std::unique_ptr<requestthreads> requests_;
    std::unique_ptr<weblistener> listener_;

    // Threads that have not left yet; stop() waits for none.
    std::atomic<int> threadsalive_{0};
    std::mutex exitlock_;
    std::condition_variable exitcv_;
    std::vector<int> threadnumbers_;  // the registry's numbers of the listener and request threads
    bool started_ = false;
    int serverslot_ = -1;
};

// The program's one server, started at start-up on the HTTP port (the next free one when it
// is taken) with the server name "VeltConnect".
webserver& programwebserver();
bool startprogramwebserver(int port);

}  // namespace velt
