#include "webui/webrequests.h"

#include <chrono>

#include "foundation/globals.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/weblistener.h"
#include "webui/webserver.h"
#include "webui/websessions.h"

namespace velt {

namespace {

constexpr int idlewaitms = 100;

}  // namespace

void requestthreads::push(webconnection* c) {
    {
        std::lock_guard g(lock_);
        queue_.push_back(c);
    }
    cv_.notify_one();
}

void requestthreads::wakeall() {
    std::lock_guard g(lock_);
    cv_.notify_all();
}

void requestthreads::clear() {
    std::lock_guard g(lock_);
    queue_.clear();
}

void requestthreads::run() {
    while (running && !stopping_) {
        uint32_t now = webmsnow();
        if (int32_t(now - nextsweep_.load()) > 0) {
            nextsweep_ = now + sweepintervalms;
            sessions_.sweep();
        }
        webconnection* c = nullptr;
        {
            std::unique_lock g(lock_);
            if (queue_.empty())
                cv_.wait_for(g, std::chrono::milliseconds(idlewaitms),
                             [&] { return !queue_.empty() || stopping_ || !running; });
            if (!queue_.empty()) {
                c = queue_.front();
                queue_.pop_front();
            }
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
    if (r.status) item.reply = statusreply(r.status);
    else if (r.complete) item.reply = server_.answer(r);
    item.answered = !item.reply.empty();
    // A kept connection needs a head that tells the reply's length.
    item.keep = !r.status && r.complete && r.keepalive && c.served + 1 < limits_.requestsperconnection &&
                item.reply.head.keepable();
    c.out.clear();
    if (item.answered) writereply(item.reply, item.keep, joinedbodymax, c.out);
    listener_->handback(std::move(item));  // without a reply: closed
}

}  // namespace velt
