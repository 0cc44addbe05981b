#include "webui/weblistener.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/filesend.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webfiles.h"
#include "webui/webrequests.h"
#include "webui/webroutes.h"
#include "webui/websessions.h"

namespace velt {

namespace {

const logmodule log_{"web "};

constexpr int maxbindattempts = 864000;
constexpr int exitaskevery = 10;    // attempts between asking an older instance to quit
constexpr int nextportevery = 100;  // attempts before the next port is tried
constexpr uint32_t exitconnectms = 1000;
constexpr size_t receivechunk = 8192;
constexpr int receivechunksperpass = 100;
constexpr int maxacceptsperpass = 100;
constexpr int idlepollms = 100;
constexpr uint32_t deadlinecheckms = 10;
constexpr size_t sendperpass = 1024 * 1024;  // then other connections get their turn
constexpr int listenbacklog = 4096;  // the kernel caps it at its own maximum
constexpr size_t keptbuffer = 64 * 1024;  // a receive buffer larger than this is let go after its request

}  // namespace

void webconnection::clear() {
    sock.close();
    clientaddress.clear();
    local = false;
    std::string().swap(recvbuf);
    std::string().swap(out);
    queued = false;
    state = sendstate::receiving;
    reply = httpreply{};
    broken = false;
    offset = remaining = 0;
    watching = 0;
    active = false;
    bytesreceived = 0;
    headend = std::string::npos;
    scanned = expected = charged = 0;
    firstbyte = 0;
    keep = false;
    served = 0;
    thread = -1;
    free = true;
}

weblistener::weblistener(shared s, const webserverlimits& limits, sessiontable& sessions, fileresponder& files,
                         requestthreads& requests)
    : shared_(s), limits_(limits), sessions_(sessions), files_(files), requests_(requests) {}

bool weblistener::alive() const { return running && !shared_.stopping; }

void weblistener::handback(readyitem item) {
    bool first;
    {
        std::lock_guard g(readylock_);
        first = ready_.empty();
        ready_.push_back(std::move(item));
    }
    // The listener takes the whole list once woken: one wake-up per list is enough.
    if (first) poll_.wake();
}

void weblistener::run() {
    int attempt = 0;
    int askedport = -1;
    std::vector<platform::eventpoll::event> events;
    uint32_t lastdeadlinecheck = webmsnow();

    while (alive()) {
        if (!shared_.listening) {
            bind(attempt, askedport);
            continue;
        }
        // Wait for something to do: a new connection, received bytes, room to send, a reply.
        poll_.wait(events, active_.empty() ? idlepollms : 0);
        uint32_t now = webmsnow();
        bool acceptnow = false;
        handleevents(events, now, acceptnow);
        takereplies(now);
        sendturns(now);
        if (now - lastdeadlinecheck >= deadlinecheckms) {
            lastdeadlinecheck = now;
            checkdeadlines(now);
        }
        if (acceptnow) acceptwaiting(now);
    }

    if (shared_.listening) {
        log_("close webserver at port %d", int(shared_.port));
        poll_.remove(listener_);
        listener_.close();
    }
}

// One try to listen on the port. Every so often an older instance on it is asked to quit;
// after many tries the next port is taken.
bool weblistener::bind(int& attempt, int& askedport) {
    if (attempt >= maxbindattempts) attempt = 0;
    std::atomic<uint32_t>& port = shared_.port;
    bool verbose = attempt % nextportevery == 0;
    if (attempt > 0 && attempt % exitaskevery == 0 && askedport != int(port)) {
        auto c = platform::tcpconnect("127.0.0.1", int(port), exitconnectms);
        if (c.sock) {
            c.sock->sendall("\r\n", 1000);
            c.sock->sendall("exit\r\n", 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        askedport = int(port);
    }
    if (attempt > 0 && attempt % nextportevery == 0) ++port;
    auto l = platform::tcplisten(int(port), "", listenbacklog);
    if (!l.sock) {
        if (verbose) log_("error binding %d port=%d", l.err.code, int(port));
        ++attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(limits_.bindretryms));
        return false;
    }
    listener_ = std::move(*l.sock);
    port = uint32_t(listener_.localport());
    log_("started webserver at port %d", int(port));
    if (!poll_.add(listener_, platform::pollread, &listener_)) log_("error: the event poll refused the listener");
    shared_.listening = true;
    return true;
}

void weblistener::handleevents(const std::vector<platform::eventpoll::event>& events, uint32_t now, bool& acceptnow) {
    for (const platform::eventpoll::event& e : events) {
        if (e.key == &listener_) {
            acceptnow = true;
            continue;
        }
        webconnection& c = *static_cast<webconnection*>(e.key);
        if (c.free) continue;
        if (c.queued) {
            // Bytes (or the end) while a request thread has its request: looked at after
            // the reply. Until then the poll leaves the socket alone.
            poll_.remove(c.sock);
            c.watching = 0;
            continue;
        }
        if (c.state == sendstate::receiving) receive(c, now);
        else if (c.waiting()) sendsome(c, now);
        settle(c, now);
    }
}

// Replies handed back by the request threads.
void weblistener::takereplies(uint32_t now) {
    taken_.clear();
    {
        std::lock_guard g(readylock_);
        taken_.swap(ready_);
    }
    for (readyitem& r : taken_) {
        webconnection& c = *r.c;
        c.queued = false;
        if (!r.answered) {
            c.broken = true;
        } else {
            startreply(c, std::move(r.reply), now, r.keep);
            sendsome(c, now);
        }
        settle(c, now);
    }
    taken_.clear();
}

// Connections that had more to send than one pass's share.
void weblistener::sendturns(uint32_t now) {
    if (active_.empty()) return;
    std::vector<webconnection*> turn;
    turn.swap(active_);
    for (webconnection* c : turn) {
        if (c->free || !c->active) continue;
        c->active = false;
        sendsome(*c, now);
        settle(*c, now);
    }
}

void weblistener::closeall() {
    for (auto& cp : connections_)
        if (cp->watching) poll_.remove(cp->sock);
    connections_.clear();
    active_.clear();
    peraddress_.clear();
    remote_ = 0;
    buffered_ = 0;
    shared_.connections = 0;
    {
        std::lock_guard g(readylock_);
        ready_.clear();
    }
    shared_.listening = false;
}

webconnection& weblistener::freeslot() {
    for (auto& cp : connections_)
        if (cp->free) return *cp;
    connections_.push_back(std::make_unique<webconnection>());
    connections_.back()->slot = connections_.size() - 1;
    return *connections_.back();
}

void weblistener::acceptwaiting(uint32_t now) {
    // Only when the poll reports waiting connections: an accept that finds none costs the
    // kernel about as much as one that finds one.
    for (int n = 0; n < maxacceptsperpass; ++n) {
        auto a = platform::tcpaccept(listener_);
        if (!a.sock) break;
        // Closed at once (by the socket's destructor) when the server, the remote clients or
        // this client address hold their share of connections.
        std::string address = std::move(a.peerip);
        const bool local = address == "127.0.0.1";
        if (shared_.connections >= limits_.connections) {
            webclientlog()("error %zu connections, %s refused", shared_.connections.load(), address.c_str());
            continue;
        }
        if (!local && remote_ >= limits_.connections - std::min(limits_.localconnections, limits_.connections)) {
            webclientlog()("error %zu remote connections, %s refused", remote_, address.c_str());
            continue;
        }
        auto mine = peraddress_.find(address);
        if (!local && mine != peraddress_.end() && mine->second >= addressshare()) {
            webclientlog()("error too many connections from %s (%zu)", address.c_str(), mine->second);
            continue;
        }
        webconnection& c = freeslot();
        size_t index = c.slot;
        c.clear();
        c.slot = index;
        c.free = false;
        c.sock = std::move(*a.sock);
        ++peraddress_[address];
        c.clientaddress = std::move(address);
        c.local = local;
        c.lastactivity = now;
        ++shared_.connections;
        if (!local) ++remote_;
        // The request has mostly come with the connection: looked for before the poll is asked.
        receive(c, now);
        settle(c, now);
    }
}

// What one remote address may hold now: its whole share while the remote clients' part is
// less than half full, then less with the room that is left, so that a few addresses cannot
// take it all.
size_t weblistener::addressshare() const {
    const size_t part = limits_.connections - std::min(limits_.localconnections, limits_.connections);
    const size_t half = part / 2;
    if (remote_ <= half || part == half) return limits_.connectionsperaddress;
    const size_t room = part > remote_ ? part - remote_ : 0;
    return std::max(limits_.leastperaddress, limits_.connectionsperaddress * room / (part - half));
}

// After a connection's turn: a broken one closes; the event poll waits for what its state
// needs next (bytes of a request, room to send), or for nothing while a request thread has it.
void weblistener::settle(webconnection& c, uint32_t now) {
    if (c.free) return;
    if (c.broken) {
        webclientlog()("error packet");
        closeconnection(c);
        return;
    }
    if (c.state == sendstate::ready) sendsome(c, now);
    // A queued request keeps the socket's registration: most clients send nothing while they
    // wait, and this spares two changes of the poll per request.
    if (c.free || c.queued) return;
    short want = 0;
    if (c.state == sendstate::receiving) want = platform::pollread;
    else if (c.waiting()) want = platform::pollwrite;
    if (want == c.watching) return;
    bool ok = true;
    if (want == 0) poll_.remove(c.sock);
    else if (c.watching == 0) ok = poll_.add(c.sock, want, &c);
    else ok = poll_.change(c.sock, want, &c);
    c.watching = want;
    if (!ok) {
        log_("error: the event poll refused connection %d", int(c.slot));
        closeconnection(c);
    }
}

void weblistener::closeconnection(webconnection& c) {
    if (c.watching) poll_.remove(c.sock);
    buffered_ -= c.charged;
    auto at = peraddress_.find(c.clientaddress);
    if (at != peraddress_.end() && --at->second == 0) peraddress_.erase(at);
    --shared_.connections;
    if (!c.local) --remote_;
    c.clear();
}

// The connection is to send its reply, whose head and body in memory are in `out` already.
void weblistener::startreply(webconnection& c, httpreply reply, uint32_t now, bool keep) {
    // A kept connection holds on to what came after the request: the next one, pipelined. The
    // buffer stays for the next request, unless a large body made it large.
    if (keep) c.recvbuf.erase(0, std::min(c.expected, c.recvbuf.size()));
    else c.recvbuf.clear();
    if (c.recvbuf.capacity() > keptbuffer) std::string(c.recvbuf).swap(c.recvbuf);
    buffered_ -= c.charged;
    c.charged = c.recvbuf.size();
    buffered_ += c.charged;
    c.keep = keep;
    c.reply = std::move(reply);
    c.state = sendstate::ready;
    c.lastactivity = now;
}

// A request refused before it was whole: its error reply, then the close.
void weblistener::refuse(webconnection& c, int status, uint32_t now) {
    httpreply reply = statusreply(status);
    c.out.clear();
    writereply(reply, false, joinedbodymax, c.out);
    startreply(c, std::move(reply), now, false);
}

// The reply is out and the connection stays: it waits for (or already holds) the next request.
void weblistener::nextrequest(webconnection& c, uint32_t now) {
    ++c.served;
    c.keep = false;
    c.reply = httpreply{};
    c.out.clear();
    c.state = sendstate::receiving;
    c.offset = c.remaining = 0;
    c.headend = std::string::npos;
    c.scanned = c.expected = 0;
    c.bytesreceived = c.recvbuf.size();
    c.firstbyte = c.lastactivity = now;
    if (!c.recvbuf.empty()) advance(c, now);
}

void weblistener::checkdeadlines(uint32_t now) {
    webclientlog().flush();
    for (auto& cp : connections_) {
        webconnection& c = *cp;
        if (c.free || c.queued) continue;
        uint32_t quiet = now - c.lastactivity;
        if (c.state == sendstate::receiving) {
            if (c.bytesreceived == 0 && c.served > 0) {
                if (quiet <= limits_.keepalivems) continue;
            } else if (c.bytesreceived == 0) {
                if (quiet <= limits_.idlems) continue;
                webclientlog()("error no data after %ums, close [%d]", quiet, int(c.slot));
            } else if (c.headend == std::string::npos) {
                if (now - c.firstbyte <= limits_.headms) continue;
                webclientlog()("error head not complete after %ums, close [%d]", now - c.firstbyte, int(c.slot));
            } else {
                if (quiet <= limits_.bodyms) continue;
                webclientlog()("error no body data for %ums, close [%d]", quiet, int(c.slot));
            }
        } else {
            if (quiet <= limits_.sendms) continue;
            webclientlog()("error reply not taken for %ums, close [%d]", quiet, int(c.slot));
        }
        closeconnection(c);
    }
}

// The head has arrived (parsed into h): its fields say how much body follows and whether it may.
void weblistener::headcomplete(webconnection& c, httprequest& h, uint32_t now) {
    h = parserequest(std::string_view(c.recvbuf).substr(0, c.headend), c.clientaddress);
    if (h.status) {
        webclientlog()("error request refused with %d [%d]", h.status, int(c.slot));
        refuse(c, h.status, now);
        return;
    }
    if (h.method == httpnone) {
        c.broken = true;
        return;
    }
    c.expected = c.headend;
    if (h.method != httppost) return;
    // Large bodies are uploads of a session that may upload; they share one budget.
    bool upload = (h.path == "upload.cgi" || startswith(h.arg("w"), "fileupload_")) &&
                  sessions_.uploadallowed(h.arg("sessionid"), c.clientaddress);
    if (h.contentlength > (upload ? maxrequestbodybytes : maxsmallbodybytes)) {
        webclientlog()("error body of %llu bytes refused [%d]", (unsigned long long)h.contentlength, int(c.slot));
        refuse(c, 413, now);
        return;
    }
    c.expected = c.headend + size_t(h.contentlength);
    if (c.expected > c.charged) {
        size_t need = c.expected - c.charged;
        if (h.contentlength > maxsmallbodybytes && buffered_ + need > limits_.bufferbudget) {
            webclientlog()("error body of %llu bytes refused, %zu bytes held [%d]", (unsigned long long)h.contentlength,
                 buffered_, int(c.slot));
            refuse(c, 503, now);
            return;
        }
        buffered_ += need;
        c.charged = c.expected;
    }
    c.recvbuf.reserve(c.expected);
}

void weblistener::receive(webconnection& c, uint32_t now) {
    for (int n = 0; n < receivechunksperpass; ++n) {
        // While the head is open no more than its limit (and one byte) is taken; then no more
        // than the announced body.
        size_t size = c.recvbuf.size();
        size_t want = c.headend == std::string::npos ? maxrequestheaderbytes + 1 - std::min(size, maxrequestheaderbytes)
                                                     : c.expected - std::min(size, c.expected);
        want = std::min(want, receivechunk);
        if (want == 0) break;
        auto r = c.sock.recvsome(c.recvbuf, want);
        if (r.status == platform::ioresult::closed) {
            closeconnection(c);
            return;
        }
        if (r.status != platform::ioresult::ok || r.bytes == 0) break;
        if (c.bytesreceived == 0) c.firstbyte = now;
        c.lastactivity = now;
        c.bytesreceived += r.bytes;
        if (c.recvbuf.size() > c.charged) {
            buffered_ += c.recvbuf.size() - c.charged;
            c.charged = c.recvbuf.size();
        }
        if (!advance(c, now)) return;
        if (r.bytes < want) break;
    }
}

// Looks at the bytes received so far: finds and checks the head, queues the request once it
// is whole. False when the connection takes no more bytes for now.
bool weblistener::advance(webconnection& c, uint32_t now) {
    if (c.headend == std::string::npos) {
        c.headend = findheadend(c.recvbuf, c.scanned);
        c.scanned = c.recvbuf.size();
        if (c.headend == std::string::npos && c.recvbuf.size() <= maxrequestheaderbytes) return true;
        if (c.headend == std::string::npos || c.headend > maxrequestheaderbytes) {
            webclientlog()("error request head over %zu bytes [%d]", maxrequestheaderbytes, int(c.slot));
            refuse(c, 431, now);
            return false;
        }
        httprequest h;
        headcomplete(c, h, now);
        if (c.broken || c.state != sendstate::receiving) return false;
        if (h.complete && h.method == httpget && answerfrommemory(c, h, now)) return false;
    }
    if (c.recvbuf.size() >= c.expected) {
        c.queued = true;
        requests_.push(&c);
        return false;
    }
    return true;
}

bool keepsconnection(const httprequest& r, const httpreply& reply, uint32_t served, const webserverlimits& limits) {
    return !r.status && r.complete && r.keepalive && served + 1 < limits.requestsperconnection && reply.head.keepable();
}

// A file that comes from memory is answered here, without a request thread's round trip.
bool weblistener::answerfrommemory(webconnection& c, const httprequest& h, uint32_t now) {
    if (sessionpath(h.path)) return false;
    std::optional<httpreply> reply =
        haswebroute(h.path) ? webroutefrommemory(h) : files_.frommemory(h, sessions_.devicedataallowed(h));
    if (!reply) return false;
    const bool keep = keepsconnection(h, *reply, c.served, limits_);
    c.out.clear();
    writereply(*reply, keep, joinedbodymax, c.out);
    startreply(c, std::move(*reply), now, keep);
    return true;
}

// Whether the connection may send more in this pass; at its share it waits for its next turn.
bool weblistener::share(webconnection& c, size_t budget) {
    if (budget > 0) return true;
    c.active = true;
    active_.push_back(&c);
    return false;
}

void weblistener::sent(webconnection& c, size_t bytes, size_t& budget, uint32_t now) {
    c.lastactivity = now;
    c.offset += bytes;
    c.remaining -= bytes;
    budget -= std::min(budget, bytes);
}

// The head and body in memory, then the memory block. False when the connection's turn ends
// here (no room, its share used, or closed).
bool weblistener::sendmemory(webconnection& c, size_t& budget, uint32_t now) {
    std::string_view all = c.state == sendstate::text ? std::string_view(c.out) : c.reply.block();
    if (c.remaining > 0) {
        if (!share(c, budget)) return false;
        auto r = c.sock.sendsome(all.substr(c.offset, std::min(budget, c.remaining)));
        if (r.status == platform::ioresult::wouldblock) {
            c.state = c.state == sendstate::text ? sendstate::waittext : sendstate::waitblock;
            return false;
        }
        if (r.status != platform::ioresult::ok) {
            if (c.state == sendstate::text) webclientlog()("error sending %d", int(c.slot));
            else webclientlog()("error sending %d %d", int(c.slot), int(c.offset));
            closeconnection(c);
            return false;
        }
        sent(c, r.bytes, budget, now);
        if (c.remaining > 0) return true;
    }
    if (c.state == sendstate::text && c.reply.source) {
        c.offset = 0;
        c.remaining = size_t(c.reply.source->status().size);
        c.state = sendstate::file;
    } else if (c.state == sendstate::text && !c.reply.block().empty()) {
        c.offset = 0;
        c.remaining = c.reply.block().size();
        c.state = sendstate::block;
    } else {
        c.state = sendstate::done;
    }
    return true;
}

// The opened file, straight from its handle.
bool weblistener::sendfile(webconnection& c, size_t& budget, uint32_t now) {
    if (c.remaining == 0) {
        c.state = sendstate::done;
        return true;
    }
    if (!share(c, budget)) return false;
    auto r = c.reply.source->sendto(c.sock, c.offset, std::min(budget, c.remaining));
    if (r.status == platform::ioresult::wouldblock) {
        c.state = sendstate::waitfile;
        return false;
    }
    if (r.status != platform::ioresult::ok || r.bytes == 0) {
        // A file that got shorter since its length went out: the reply cannot be completed,
        // so the connection ends.
        if (r.status == platform::ioresult::ok)
            log_("error sending %s: %zu bytes missing", c.reply.file.c_str(), c.remaining);
        else webclientlog()("error sending");
        closeconnection(c);
        return false;
    }
    sent(c, r.bytes, budget, now);
    return true;
}

// Sends what the socket takes now, up to one pass's share; the event poll tells when there is
// room again. Files go from their opened handle (sendfile where the system has it).
void weblistener::sendsome(webconnection& c, uint32_t now) {
    size_t budget = sendperpass;
    for (;;) {
        switch (c.state) {
        case sendstate::receiving: return;
        case sendstate::ready:
            c.offset = 0;
            c.remaining = c.out.size();
            c.state = sendstate::text;
            break;
        case sendstate::waittext: c.state = sendstate::text; break;
        case sendstate::waitblock: c.state = sendstate::block; break;
        case sendstate::waitfile: c.state = sendstate::file; break;
        case sendstate::text:
        case sendstate::block:
            if (!sendmemory(c, budget, now)) return;
            break;
        case sendstate::file:
            if (!sendfile(c, budget, now)) return;
            break;
        case sendstate::done:
            if (!c.keep) {
                closeconnection(c);
                return;
            }
            nextrequest(c, now);
            if (c.state != sendstate::ready || c.broken) return;  // settle() closes a broken one
            break;
        }
    }
}

}  // namespace velt
