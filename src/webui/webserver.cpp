/*
 * Runs the server from start to stop and sends each request to the part that answers it. Starting
 * takes a process-wide slot, then launches one listener thread and the request threads, which
 * share the stopping flag, the limits and the session table by reference. Stopping raises the
 * flag, wakes the threads and waits for the count of live ones to fall to zero. The listener
 * thread leaves last, because it clears the sessions and connections that request threads use.
 */
#include "webui/webserver.h"

#include <chrono>
#include <thread>

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/version.h"
#include "webui/webenv.h"
#include "webui/weblistener.h"
#include "webui/webrequests.h"
#include "webui/webroutes.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

const logmodule log_{"web "};

constexpr uint32_t stopwaitms = 30000;

// Guards serverslots, which all servers of the process share.
std::mutex serverslotslock;
bool serverslots[maxservers];

}  // namespace

// The two parts need each other: the listener takes the request threads in its constructor, and
// they get the listener afterwards through setlistener(), before any thread runs.
webserver::webserver()
    : requests_(std::make_unique<requestthreads>(*this, sessions_, limits_, stopping_)),
      listener_(std::make_unique<weblistener>(weblistener::shared{port_, listening_, connectioncount_, stopping_},
                                              limits_, sessions_, files_, *requests_)) {
    requests_->setlistener(*listener_);
}

webserver::~webserver() { stop(); }

bool webserver::start(uint16_t port, std::string_view name) {
    if (started_) return false;
    {
        std::lock_guard g(serverslotslock);
        // Takes the lowest free slot; the loop ends as soon as serverslot_ is no longer negative.
        for (int i = 0; i < maxservers && serverslot_ < 0; ++i)
            if (!serverslots[i]) {
                serverslots[i] = true;
                serverslot_ = i;
            }
        if (serverslot_ < 0) return false;
    }
    port_ = port;
    name_ = std::string(name.substr(0, 99));
    if (!listener_->valid()) {
        log_("error: no event poll for the web server");
        // The slot is given back, so a failed start does not use up one of the maxservers places.
        std::lock_guard g(serverslotslock);
        serverslots[serverslot_] = false;
        serverslot_ = -1;
        return false;
    }
    translations().loadall();
    stopping_ = false;
    started_ = true;
    requests_->schedulesweep(webmsnow() + sweepintervalms);
    login_.start(limits_.login);
    webclientlog().setrate(limits_.clientloglines, limits_.clientlogwindowms);
    // Set to 1 + 5 = 6 before the first thread starts. Set later, it could overwrite the decrement
    // of a thread that had already left, and stop() would then wait for its whole timeout.
    threadsalive_ = 1 + requestthreadcount;
    threadnumbers_.clear();
    threadnumbers_.push_back(startthread([this] { listenerthread(); }));
    for (int i = 0; i < requestthreadcount; ++i) threadnumbers_.push_back(startthread([this, i] { requestthread(i); }));
    return true;
}

void webserver::stop() {
    if (!started_) return;
    // The flag goes up before the wakes, so a woken thread finds it set and leaves its loop.
    stopping_ = true;
    requests_->wakeall();
    listener_->wake();
    {
        std::unique_lock g(exitlock_);
        exitcv_.wait_for(g, std::chrono::milliseconds(stopwaitms), [&] { return threadsalive_ == 0; });
    }
    // Left their loops; now their ends as well (a moment after threadleft()).
    if (threadsalive_ == 0) jointhreads(threadnumbers_, stopwaitms);
    threadnumbers_.clear();
    login_.stop();
    std::lock_guard g(serverslotslock);
    if (serverslot_ >= 0) serverslots[serverslot_] = false;
    serverslot_ = -1;
    started_ = false;
}

void webserver::threadleft() {
    // The last thing a thread does: stop() may free the server (and the program may end) as
    // soon as it can take the lock.
    std::lock_guard g(exitlock_);
    --threadsalive_;
    // Wakes all waiters, because both stop() and the listener thread may be waiting on this
    // condition, each for a different count.
    exitcv_.notify_all();
}

void webserver::listenerthread() {
    namethread("webserverthread");
    listener_->run();
    requests_->wakeall();
    // The request threads leave first; then everything the server owns goes.
    {
        std::unique_lock g(exitlock_);
        // The one thread still counted is the listener thread itself.
        exitcv_.wait(g, [&] { return threadsalive_ <= 1; });
    }
    sessions_.clear();
    // The queue and the seats hold bare pointers to connections, so they are emptied before the
    // listener closes those connections.
    requests_->clear();
    listener_->closeall();
    log_("webserverthread exit");
    threadexit();
    threadleft();
}

void webserver::requestthread(int index) {
    namethread("webserverthreadreq");
    requests_->run(index);
    log_("webserverthreadreq exit");
    threadexit();
    threadleft();
}

// Application routes come first, so a row can take over a path that would otherwise be a file or a
// session page. The path "default" is answered as "index.cgi" through a changed copy of the
// request.
httpreply webserver::answer(const httprequest& request) {
    if (auto route = findwebroute(request.path)) return (*route)(request);
    if (!sessionpath(request.path)) return servefile(request);
    if (request.path != "default") return handlescript(request);
    httprequest r = request;
    r.path = "index.cgi";
    return handlescript(r);
}

httpreply webserver::handlescript(const httprequest& request) {
    return sessions_.answer(request, name_, port_);
}

httpreply webserver::servefile(const httprequest& request) {
    return files_.serve(request, sessions_.devicedataallowed(request));
}

// One log shared by all servers. It begins with the default limits, and each start() sets the rate
// again from that server's own limits.
ratedlog& webclientlog() {
    static ratedlog log(log_, webserverlimits{}.clientloglines, webserverlimits{}.clientlogwindowms);
    return log;
}

webserver& programwebserver() {
    static webserver server;
    return server;
}

bool startprogramwebserver(int port) { return programwebserver().start(uint16_t(port), std::string(programname)); }

}  // namespace velt
