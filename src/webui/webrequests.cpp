#include "webui/webrequests.h"

#include <chrono>
#include <exception>

#include "foundation/globals.h"
#include "foundation/log.h"
#include "webui/webescape.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/weblistener.h"
#include "webui/webserver.h"
#include "webui/websessions.h"

namespace velt {

namespace {

const logmodule log_{"web "};

constexpr int idlewaitms = 100;

}  // namespace

void requestthreads::push(webconnection* c) {
    std::lock_guard g(lock_);
    // Its last thread when that one waits, else the first thread that waits, else the queue.
    int to = c->thread >= 0 && seats_[c->thread].waiting ? c->thread : -1;
    for (int i = 0; i < requestthreadcount && to < 0; ++i)
        if (seats_[i].waiting) to = i;
    if (to < 0) {
        queue_.push_back(c);
        return;
    }
    seat& s = seats_[to];
    s.waiting = false;
    s.handed = c;
    s.cv.notify_one();
}

void requestthreads::wakeall() {
    std::lock_guard g(lock_);
    for (seat& s : seats_) s.cv.notify_one();
}

void requestthreads::clear() {
    std::lock_guard g(lock_);
    queue_.clear();
    for (seat& s : seats_) s.handed = nullptr;
}

void requestthreads::run(int index) {
    seat& mine = seats_[index];
    while (running && !stopping_) {
        uint32_t now = webmsnow();
        if (int32_t(now - nextsweep_.load()) > 0) {
            nextsweep_ = now + sweepintervalms;
            sessions_.sweep();
        }
        webconnection* c = nullptr;
        {
            std::unique_lock g(lock_);
            if (!mine.handed && !queue_.empty()) {
                c = queue_.front();
                queue_.pop_front();
            } else if (!mine.handed) {
                mine.waiting = true;
                mine.cv.wait_for(g, std::chrono::milliseconds(idlewaitms),
                                 [&] { return mine.handed || stopping_ || !running; });
                mine.waiting = false;
            }
            if (!c) std::swap(c, mine.handed);
            if (c) c->thread = index;
        }
        if (c) handle(*c);
    }
}

void requestthreads::handle(webconnection& c) {
    // The listener queues a connection once its head and announced body have arrived; bytes
    // past them belong to the next request.
    httprequest r = parserequest(std::string_view(c.recvbuf).substr(0, c.expected), c.clientaddress);
    readyitem item;
    item.c = &c;
    if (r.status) {
        item.reply = statusreply(r.status);
    } else if (r.complete) {
        // A handler's fault is this request's: it gets a 500 and the thread serves on.
        try {
            item.reply = server_.answer(r);
        } catch (const std::exception& e) {
            log_("error handling %s: %s", replytext(r.path).c_str(), e.what());
            item.reply = statusreply(500);
        } catch (...) {
            log_("error handling %s", replytext(r.path).c_str());
            item.reply = statusreply(500);
        }
    }
    item.answered = !item.reply.empty();
    item.keep = keepsconnection(r, item.reply, c.served, limits_);
    c.out.clear();
    if (item.answered) writereply(item.reply, item.keep, joinedbodymax, c.out);
    listener_->handback(std::move(item));  // without a reply: closed
}

}  // namespace velt
