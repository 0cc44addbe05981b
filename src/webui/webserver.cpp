#include "webui/webserver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "codecs/pngmem.h"
#include "codecs/zfile.h"
#include "foundation/log.h"
#include "foundation/globals.h"
#include "foundation/threads.h"
#include "platform/eventpoll.h"
#include "platform/filesend.h"
#include "platform/socket.h"
#include "webui/webenv.h"
#include "webui/webescape.h"
#include "webui/webresources.h"
#include "webui/webtranslate.h"
#include "foundation/text.h"

namespace velt {


namespace {

const logmodule log_{"web "};

constexpr int maxbindattempts = 864000;
constexpr int bindwaitms = 100;
constexpr int exitaskevery = 10;    // attempts between asking an older instance to quit
constexpr int nextportevery = 100;  // attempts before the next port is tried
constexpr uint32_t exitconnectms = 1000;
constexpr size_t receivechunk = 8192;
constexpr int receivechunksperpass = 100;
constexpr int maxacceptsperpass = 100;
constexpr int idlepollms = 100;
constexpr uint32_t deadlinecheckms = 10;
constexpr size_t sendperpass = 1024 * 1024;  // then other connections get their turn
constexpr uint32_t stopwaitms = 30000;
constexpr int listenbacklog = 4096;  // the kernel caps it at its own maximum
constexpr size_t recvgrowth = 10000;

std::mutex serverslotslock;
bool serverslots[maxservers];

enum sendstate {
    sreceiving = 0,
    sready = 1,
    stext = 2,
    sblock = 3,
    sdone = 4,
    sfile = 10,
    swaittext = 20,
    swaitblock = 21,
    swaitfile = 22,
};

}  // namespace

// One accepted socket. Owned by the listener thread, except its receive buffer while it is
// queued: a request thread then reads it and hands its answer back through the ready list.
// One request of a connection is answered at a time, so pipelined replies keep their order.
struct webconnection {
    bool free = true;
    platform::socket sock;
    std::string clientaddress;
    uint32_t lastactivity = 0;
    std::string recvbuf;
    bool queued = false;
    int state = sreceiving;
    httpreply reply;
    bool broken = false;
    size_t offset = 0;
    size_t remaining = 0;
    short watching = 0;   // what the event poll waits for on this socket (0: not registered)
    bool active = false;  // in the list of connections that have more to send at once
    uint64_t bytesreceived = 0;
    size_t slot = 0;
    // Receiving: the head's end once seen (npos before), how far the buffer was scanned for
    // it, the length the whole request has, when its first byte came, and the bytes charged
    // to the server's budget for this connection.
    size_t headend = std::string::npos;
    size_t scanned = 0;
    size_t expected = 0;
    uint32_t firstbyte = 0;
    size_t charged = 0;
    // Keep-alive: whether the connection stays after the reply being sent, the requests it
    // has been answered, and bytes of the next request that came with the last one.
    bool keep = false;
    uint32_t served = 0;
    std::string pending;

    void clear() {
        sock.close();
        clientaddress.clear();
        std::string().swap(recvbuf);
        queued = false;
        state = sreceiving;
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
        std::string().swap(pending);
        free = true;
    }
};

struct readyitem {
    webconnection* c = nullptr;
    httpreply reply;
    bool keep = false;  // the connection stays for the next request
};

struct webserverio {
    platform::socket listener;
    platform::eventpoll poll;  // the listener's sockets; request threads wake it
    std::vector<std::unique_ptr<webconnection>> connections;
    std::mutex readylock;
    std::vector<readyitem> ready;
    std::atomic<int> threadsalive{0};
    std::mutex exitlock;
    std::condition_variable exitcv;
    // Listener only: open connections per client address, received bytes held (charged).
    std::unordered_map<std::string, size_t> peraddress;
    size_t buffered = 0;
    // Listener only: connections whose sending stopped at its share of a pass, not for room.
    std::vector<webconnection*> active;

    void handback(readyitem item) {
        bool first;
        {
            std::lock_guard g(readylock);
            first = ready.empty();
            ready.push_back(std::move(item));
        }
        // The listener takes the whole list once woken: one wake-up per list is enough.
        if (first) poll.wake();
    }
};

webserver::webserver() : io_(std::make_unique<webserverio>()) {}

webserver::~webserver() { stop(); }

bool webserver::start(uint16_t port, std::string_view name) {
    if (started_) return false;
    {
        std::lock_guard g(serverslotslock);
        for (int i = 0; i < maxservers && serverslot_ < 0; ++i)
            if (!serverslots[i]) {
                serverslots[i] = true;
                serverslot_ = i;
            }
        if (serverslot_ < 0) return false;
    }
    port_ = port;
    name_ = std::string(name.substr(0, 99));
    if (!io_->poll.valid()) {
        log_("error: no event poll for the web server");
        std::lock_guard g(serverslotslock);
        serverslots[serverslot_] = false;
        serverslot_ = -1;
        return false;
    }
    translations().loadall();
    stopping_ = false;
    started_ = true;
    nextsweep_ = webmsnow() + sweepintervalms;
    login_.start(limits_.login);
    io_->threadsalive = 1 + requestthreads;
    startthread([this] { listenerloop(); });
    for (int i = 0; i < requestthreads; ++i) startthread([this] { requestloop(); });
    return true;
}

void webserver::stop() {
    if (!started_) return;
    stopping_ = true;
    queuecv_.notify_all();
    io_->poll.wake();
    {
        std::unique_lock g(io_->exitlock);
        io_->exitcv.wait_for(g, std::chrono::milliseconds(stopwaitms), [&] { return io_->threadsalive == 0; });
    }
    login_.stop();
    std::lock_guard g(serverslotslock);
    if (serverslot_ >= 0) serverslots[serverslot_] = false;
    serverslot_ = -1;
    started_ = false;
}

// ---- listener -------------------------------------------------------------------------

void webserver::listenerloop() {
    namethread("webserverthread");
    webserverio& io = *io_;
    int attempt = 0;
    int askedport = -1;
    auto alive = [&] { return running && !stopping_; };
    std::vector<platform::eventpoll::event> events;
    std::vector<readyitem> ready;
    uint32_t lastdeadlinecheck = webmsnow();

    while (alive()) {
        if (!listening_) {
            if (attempt >= maxbindattempts) attempt = 0;
            bool verbose = attempt % nextportevery == 0;
            if (attempt > 0 && attempt % exitaskevery == 0 && askedport != int(port_)) {
                auto c = platform::tcpconnect("127.0.0.1", int(port_), exitconnectms);
                if (c.sock) {
                    c.sock->sendall("\r\n", 1000);
                    c.sock->sendall("exit\r\n", 1000);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                askedport = int(port_);
            }
            if (attempt > 0 && attempt % nextportevery == 0) ++port_;
            auto l = platform::tcplisten(int(port_), "", listenbacklog);
            if (l.sock) {
                io.listener = std::move(*l.sock);
                port_ = uint32_t(io.listener.localport());
                log_("started webserver at port %d", int(port_));
                if (!io.poll.add(io.listener, platform::pollread, &io.listener))
                    log_("error: the event poll refused the listener");
                listening_ = true;
            } else {
                if (verbose) log_("error binding %d port=%d", l.err.code, int(port_));
                ++attempt;
                std::this_thread::sleep_for(std::chrono::milliseconds(bindwaitms));
            }
            continue;
        }

        // Wait for something to do: a new connection, received bytes, room to send, a reply.
        io.poll.wait(events, io.active.empty() ? idlepollms : 0);
        uint32_t now = webmsnow();
        bool acceptnow = false;
        for (const platform::eventpoll::event& e : events) {
            if (e.key == &io.listener) {
                acceptnow = true;
                continue;
            }
            webconnection& c = *static_cast<webconnection*>(e.key);
            if (c.free) continue;
            if (c.queued) {
                // Bytes (or the end) while a request thread has its request: looked at after
                // the reply. Until then the poll leaves the socket alone.
                io.poll.remove(c.sock);
                c.watching = 0;
                continue;
            }
            if (c.state == sreceiving) {
                receive(c, now);
            } else if (c.state >= swaittext) {
                sendsome(c, now);
            }
            settle(c, now);
        }

        // Replies handed back by the request threads.
        ready.clear();
        {
            std::lock_guard g(io.readylock);
            ready.swap(io.ready);
        }
        for (readyitem& r : ready) {
            webconnection& c = *r.c;
            c.queued = false;
            if (r.reply.empty()) {
                c.broken = true;
            } else {
                replywith(c, std::move(r.reply), now, r.keep);
                sendsome(c, now);
            }
            settle(c, now);
        }
        ready.clear();

        // Connections that had more to send than one pass's share.
        if (!io.active.empty()) {
            std::vector<webconnection*> turn;
            turn.swap(io.active);
            for (webconnection* c : turn) {
                if (c->free || !c->active) continue;
                c->active = false;
                sendsome(*c, now);
                settle(*c, now);
            }
        }

        if (now - lastdeadlinecheck >= deadlinecheckms) {
            lastdeadlinecheck = now;
            checkdeadlines(now);
        }

        if (acceptnow) acceptwaiting(now);
    }

    if (listening_) {
        log_("close webserver at port %d", int(port_));
        io.poll.remove(io.listener);
        io.listener.close();
    }
    {
        std::unique_lock g(queuelock_);
        queuecv_.notify_all();
    }
    // The request threads leave first; then everything the server owns goes.
    while (io.threadsalive > 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard g(sessionslock_);
        std::vector<websession*> all;
        for (auto& [id, s] : sessions_) all.push_back(s.get());
        for (websession* s : all) freesession(s);
        sessions_.clear();
        sessionsbyaddress_.clear();
        blocked_.clear();
        blockedorder_.clear();
    }
    queue_.clear();
    for (auto& cp : io.connections)
        if (cp->watching) io.poll.remove(cp->sock);
    io.connections.clear();
    io.active.clear();
    io.peraddress.clear();
    io.buffered = 0;
    connectioncount_ = 0;
    {
        std::lock_guard g(io.readylock);
        io.ready.clear();
    }
    listening_ = false;
    log_("webserverthread exit");
    threadexit();
    {
        // The last thing this thread does: stop() may free the server (and the program may
        // end) as soon as it can take the lock.
        std::lock_guard g(io.exitlock);
        --io.threadsalive;
        io.exitcv.notify_all();
    }
}

void webserver::acceptwaiting(uint32_t now) {
    webserverio& io = *io_;
    // Only when the poll reports waiting connections: an accept that finds none costs the
    // kernel about as much as one that finds one.
    for (int n = 0; n < maxacceptsperpass; ++n) {
        auto a = platform::tcpaccept(io.listener);
        if (!a.sock) break;
        // Closed at once (by the socket's destructor) when the server or this client
        // address holds its share of connections.
        if (connectioncount_ >= maxconnections) continue;
        std::string address = a.sock->peerip();
        size_t& mine = io.peraddress[address];
        if (mine >= limits_.connectionsperaddress) {
            if (mine == limits_.connectionsperaddress) log_("error too many connections from %s", address.c_str());
            continue;
        }
        webconnection* slot = nullptr;
        for (auto& cp : io.connections)
            if (cp->free) {
                slot = cp.get();
                break;
            }
        if (!slot) {
            io.connections.push_back(std::make_unique<webconnection>());
            slot = io.connections.back().get();
            slot->slot = io.connections.size() - 1;
        }
        size_t index = slot->slot;
        slot->clear();
        slot->slot = index;
        slot->free = false;
        slot->sock = std::move(*a.sock);
        slot->clientaddress = std::move(address);
        slot->lastactivity = now;
        ++mine;
        ++connectioncount_;
        settle(*slot, now);
    }
}

// After a connection's turn: a broken one closes; the event poll waits for what its state
// needs next (bytes of a request, room to send), or for nothing while a request thread has it.
void webserver::settle(webconnection& c, uint32_t now) {
    if (c.free) return;
    if (c.broken) {
        log_("error packet");
        closeconnection(c);
        return;
    }
    if (c.state == sready) sendsome(c, now);
    // A queued request keeps the socket's registration: most clients send nothing while they
    // wait, and this spares two changes of the poll per request.
    if (c.free || c.queued) return;
    short want = 0;
    if (c.state == sreceiving) want = platform::pollread;
    else if (c.state >= swaittext) want = platform::pollwrite;
    if (want == c.watching) return;
    webserverio& io = *io_;
    bool ok = true;
    if (want == 0) io.poll.remove(c.sock);
    else if (c.watching == 0) ok = io.poll.add(c.sock, want, &c);
    else ok = io.poll.change(c.sock, want, &c);
    c.watching = want;
    if (!ok) {
        log_("error: the event poll refused connection %d", int(c.slot));
        closeconnection(c);
    }
}

void webserver::closeconnection(webconnection& c) {
    webserverio& io = *io_;
    if (c.watching) io.poll.remove(c.sock);
    io.buffered -= c.charged;
    auto at = io.peraddress.find(c.clientaddress);
    if (at != io.peraddress.end() && --at->second == 0) io.peraddress.erase(at);
    --connectioncount_;
    c.clear();
}

void webserver::replywith(webconnection& c, httpreply reply, uint32_t now, bool keep) {
    // A kept connection holds on to what came after the request: the next one, pipelined.
    if (keep && c.expected < c.recvbuf.size()) c.pending.assign(c.recvbuf, c.expected);
    else c.pending.clear();
    std::string().swap(c.recvbuf);
    io_->buffered -= c.charged;
    c.charged = c.pending.size();
    io_->buffered += c.charged;
    c.keep = keep;
    c.reply = std::move(reply);
    c.state = sready;
    c.lastactivity = now;
}

// The reply is out and the connection stays: it waits for (or already holds) the next request.
void webserver::nextrequest(webconnection& c, uint32_t now) {
    ++c.served;
    c.keep = false;
    c.reply = httpreply{};
    c.state = sreceiving;
    c.offset = c.remaining = 0;
    c.recvbuf.swap(c.pending);
    std::string().swap(c.pending);
    c.headend = std::string::npos;
    c.scanned = c.expected = 0;
    c.bytesreceived = c.recvbuf.size();
    c.firstbyte = c.lastactivity = now;
    if (!c.recvbuf.empty()) advance(c, now);
}

void webserver::checkdeadlines(uint32_t now) {
    for (auto& cp : io_->connections) {
        webconnection& c = *cp;
        if (c.free || c.queued) continue;
        uint32_t quiet = now - c.lastactivity;
        if (c.state == sreceiving) {
            if (c.bytesreceived == 0 && c.served > 0) {
                if (quiet <= limits_.keepalivems) continue;
            } else if (c.bytesreceived == 0) {
                if (quiet <= limits_.idlems) continue;
                log_("error no data after %ums, close [%d]", quiet, int(c.slot));
            } else if (c.headend == std::string::npos) {
                if (now - c.firstbyte <= limits_.headms) continue;
                log_("error head not complete after %ums, close [%d]", now - c.firstbyte, int(c.slot));
            } else {
                if (quiet <= limits_.bodyms) continue;
                log_("error no body data for %ums, close [%d]", quiet, int(c.slot));
            }
        } else {
            if (quiet <= limits_.sendms) continue;
            log_("error reply not taken for %ums, close [%d]", quiet, int(c.slot));
        }
        closeconnection(c);
    }
}

// The head has arrived: its fields say how much body follows and whether it may.
void webserver::headcomplete(webconnection& c, uint32_t now) {
    httprequest h = parserequest(std::string_view(c.recvbuf).substr(0, c.headend), c.clientaddress);
    if (h.status) {
        log_("error request refused with %d [%d]", h.status, int(c.slot));
        replywith(c, statusreply(h.status), now);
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
                  uploadallowed(h.arg("sessionid"), c.clientaddress);
    if (h.contentlength > (upload ? maxrequestbodybytes : maxsmallbodybytes)) {
        log_("error body of %llu bytes refused [%d]", (unsigned long long)h.contentlength, int(c.slot));
        replywith(c, statusreply(413), now);
        return;
    }
    c.expected = c.headend + size_t(h.contentlength);
    if (c.expected > c.charged) {
        size_t need = c.expected - c.charged;
        if (h.contentlength > maxsmallbodybytes && io_->buffered + need > limits_.bufferbudget) {
            log_("error body of %llu bytes refused, %zu bytes held [%d]", (unsigned long long)h.contentlength,
                 io_->buffered, int(c.slot));
            replywith(c, statusreply(503), now);
            return;
        }
        io_->buffered += need;
        c.charged = c.expected;
    }
    c.recvbuf.reserve(c.expected);
}

void webserver::receive(webconnection& c, uint32_t now) {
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
            io_->buffered += c.recvbuf.size() - c.charged;
            c.charged = c.recvbuf.size();
        }
        if (!advance(c, now)) return;
        if (r.bytes < want) break;
    }
}

// Looks at the bytes received so far: finds and checks the head, queues the request once it
// is whole. False when the connection takes no more bytes for now.
bool webserver::advance(webconnection& c, uint32_t now) {
    if (c.headend == std::string::npos) {
        c.headend = findheadend(c.recvbuf, c.scanned);
        c.scanned = c.recvbuf.size();
        if (c.headend == std::string::npos && c.recvbuf.size() <= maxrequestheaderbytes) return true;
        if (c.headend == std::string::npos || c.headend > maxrequestheaderbytes) {
            log_("error request head over %zu bytes [%d]", maxrequestheaderbytes, int(c.slot));
            replywith(c, statusreply(431), now);
            return false;
        }
        headcomplete(c, now);
        if (c.broken || c.state != sreceiving) return false;
    }
    if (c.recvbuf.size() >= c.expected) {
        c.queued = true;
        {
            std::lock_guard g(queuelock_);
            queue_.push_back(&c);
        }
        queuecv_.notify_one();
        return false;
    }
    return true;
}

// Sends what the socket takes now, up to one pass's share; the event poll tells when there is
// room again. Files go from their opened handle (sendfile where the system has it).
void webserver::sendsome(webconnection& c, uint32_t now) {
    size_t budget = sendperpass;
    auto share = [&] {
        if (budget > 0) return true;
        c.active = true;
        io_->active.push_back(&c);
        return false;
    };
    for (;;) {
        switch (c.state) {
        case sreceiving: return;
        case sready:
            c.offset = 0;
            c.remaining = c.reply.text.size();
            c.state = stext;
            break;
        case swaittext: c.state = stext; break;
        case swaitblock: c.state = sblock; break;
        case swaitfile: c.state = sfile; break;
        case stext:
        case sblock: {
            std::string_view all = c.state == stext ? std::string_view(c.reply.text) : c.reply.block();
            if (c.remaining > 0) {
                if (!share()) return;
                auto r = c.sock.sendsome(all.substr(c.offset, std::min(budget, c.remaining)));
                if (r.status == platform::ioresult::wouldblock) {
                    c.state = c.state == stext ? swaittext : swaitblock;
                    return;
                }
                if (r.status != platform::ioresult::ok) {
                    if (c.state == stext) log_("error sending %d", int(c.slot));
                    else log_("error sending %d %d", int(c.slot), int(c.offset));
                    closeconnection(c);
                    return;
                }
                c.lastactivity = now;
                c.offset += r.bytes;
                c.remaining -= r.bytes;
                budget -= std::min(budget, r.bytes);
                if (c.remaining > 0) continue;
            }
            if (c.state == stext && c.reply.source) {
                c.offset = 0;
                c.remaining = size_t(c.reply.source->status().size);
                c.state = sfile;
            } else if (c.state == stext && !c.reply.block().empty()) {
                c.offset = 0;
                c.remaining = c.reply.block().size();
                c.state = sblock;
            } else {
                c.state = sdone;
            }
            break;
        }
        case sfile: {
            if (c.remaining == 0) {
                c.state = sdone;
                break;
            }
            if (!share()) return;
            auto r = c.reply.source->sendto(c.sock, c.offset, std::min(budget, c.remaining));
            if (r.status == platform::ioresult::wouldblock) {
                c.state = swaitfile;
                return;
            }
            if (r.status != platform::ioresult::ok || r.bytes == 0) {
                // A file that got shorter since its length went out: the reply cannot be
                // completed, so the connection ends.
                if (r.status == platform::ioresult::ok)
                    log_("error sending %s: %zu bytes missing", c.reply.file.c_str(), c.remaining);
                else log_("error sending");
                closeconnection(c);
                return;
            }
            c.lastactivity = now;
            c.offset += r.bytes;
            c.remaining -= r.bytes;
            budget -= std::min(budget, r.bytes);
            break;
        }
        case sdone:
            if (!c.keep) {
                closeconnection(c);
                return;
            }
            nextrequest(c, now);
            if (c.state != sready || c.broken) return;  // settle() closes a broken one
            break;
        default: return;
        }
    }
}

// ---- request threads ------------------------------------------------------------------

void webserver::requestloop() {
    namethread("webserverthreadreq");
    while (running && !stopping_) {
        uint32_t now = webmsnow();
        if (int32_t(now - nextsweep_.load()) > 0) {
            nextsweep_ = now + sweepintervalms;
            sweepsessions();
        }
        webconnection* c = nullptr;
        {
            std::unique_lock g(queuelock_);
            if (queue_.empty())
                queuecv_.wait_for(g, std::chrono::milliseconds(idlepollms),
                                  [&] { return !queue_.empty() || stopping_ || !running; });
            if (!queue_.empty()) {
                c = queue_.front();
                queue_.pop_front();
            }
        }
        if (c) handleconnection(c);
    }
    log_("webserverthreadreq exit");
    threadexit();
    {
        std::lock_guard g(io_->exitlock);
        --io_->threadsalive;
        io_->exitcv.notify_all();
    }
}

namespace {

constexpr size_t joinedbodymax = 256 * 1024;  // bodies copied behind their head for one write

// Readies a reply for the wire: a body in memory goes behind its head, so that both leave in
// one write. For a kept connection the head then says so ("HTTP/1.1", "Connection:
// keep-alive"); that needs a body in the text or an opened file, and a Content-Length that
// is right, otherwise the connection closes after it as before. Returns whether it may stay.
bool prepare(httpreply& reply, bool keep) {
    if (!reply.source && !reply.block().empty() && reply.block().size() <= joinedbodymax) {
        reply.text.append(reply.block());
        reply.ownedblock.reset();
        reply.staticblock = {};
    }
    if (!keep || !reply.block().empty()) return false;
    const size_t headend = reply.text.find("\r\n\r\n");
    if (headend == std::string::npos || !startswith(reply.text, "HTTP/1.0 ")) return false;
    const std::string_view head(reply.text.data(), headend + 2);
    constexpr std::string_view lengthfield = "\r\nContent-Length: ", closefield = "\r\nConnection: close\r\n";
    const size_t at = head.find(lengthfield), closeat = head.find(closefield);
    if (at == std::string_view::npos || closeat == std::string_view::npos) return false;
    uint64_t length = 0;
    size_t digits = 0;
    for (size_t i = at + lengthfield.size(); i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 19; ++i, ++digits)
        length = length * 10 + uint64_t(head[i] - '0');
    const uint64_t body = reply.source ? reply.source->status().size : reply.text.size() - headend - 4;
    if (digits == 0 || length != body || (reply.source && reply.text.size() != headend + 4)) return false;
    reply.text.replace(closeat, closefield.size(), "\r\nConnection: keep-alive\r\n");
    reply.text[7] = '1';  // HTTP/1.1
    return true;
}

}  // namespace

void webserver::handleconnection(webconnection* c) {
    // The listener queues a connection once its head and announced body have arrived; bytes
    // past them belong to the next request.
    httprequest r = parserequest(std::string_view(c->recvbuf).substr(0, c->expected), c->clientaddress);
    readyitem item;
    item.c = c;
    if (r.status) item.reply = statusreply(r.status);
    else if (r.complete) item.reply = answer(r);
    const bool keep = !r.status && r.complete && r.keepalive && c->served + 1 < limits_.requestsperconnection;
    item.keep = prepare(item.reply, keep);
    io_->handback(std::move(item));  // without a reply: closed
}

httpreply webserver::answer(const httprequest& request) {
    if (request.path == "default" || endswith(request.path, ".cgi")) {
        if (request.path == "default") {
            httprequest r = request;
            r.path = "index.cgi";
            return handlescript(r);
        }
        return handlescript(request);
    }
    return servefile(request);
}

// ---- file responder -------------------------------------------------------------------

namespace {

// The program's own files in the data folder (and beside the program, should the two be
// one folder): stored passwords and their key, settings, logs, device folders with their raw
// files, updates and crash records. No one is served these.
bool privatefile(std::string_view lowerpath) {
    std::string_view top = lowerpath.substr(0, lowerpath.find_first_of("/\\"));
    static constexpr std::string_view names[] = {"connections", "connections.key", "settings.xml", "tcplog.txt",
                                                 "log", "tmp", "update"};
    for (std::string_view n : names)
        if (top == n) return true;
    return startswith(top, "dev_") || startswith(top, "crash") || top.find(".dmp") != std::string_view::npos ||
           startswith(top, "core");
}

// What pages of the data folder may show: pages, pictures and documents at its top level.
bool pagefile(std::string_view lowerpath) {
    if (lowerpath.find_first_of("/\\") != std::string_view::npos) return false;
    static constexpr std::string_view kinds[] = {".htm", ".html", ".css", ".png", ".gif", ".jpg", ".jpeg", ".ico",
                                                 ".bmp", ".pdf", ".xls", ".xlsx", ".csv", ".txt", ".doc", ".odt",
                                                 ".ods", ".zip"};
    for (std::string_view k : kinds)
        if (lowerpath.size() > k.size() && lowerpath.substr(lowerpath.size() - k.size()) == k) return true;
    return false;
}

}  // namespace

httpreply webserver::servefile(const httprequest& r) {
    const std::string& path = r.path;
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find("../") != std::string::npos ||
        path.find("..\\") != std::string::npos || path.find('\0') != std::string::npos || path == "..")
        return notfoundreply(path);
    std::string name = lowercopy(path);
    bool devicedata = r.local || loggedinclient(r.clientaddress);
    httpreply reply;

    {
        zfile& z = webarchive();
        auto lock = z.lock();
        if (uint32_t size = z.info(name); size > 0) {
            if (auto data = z.load(name)) {
                reply.text = generateheader(name, data->size());
                reply.ownedblock = std::make_shared<const std::string>(data->begin(), data->end());
                return reply;
            }
        }
    }
    if (devicedata) {
        // Report files keep the device serial's capitals in their names.
        auto data = webmemfile(path);
        if (!data) data = webmemfile(name);
        if (data) {
            reply.text = generateheader(name, data->size());
            reply.ownedblock = data;  // shared: stays valid while it is sent
            if (name.find("_burnafterreading_") != std::string::npos) {
                deletewebmemfile(path);
                deletewebmemfile(name);
            }
            return reply;
        }
    }
    if (auto stored = webstoredresource(name)) {
        reply.text = generateheader(name, stored->size());
        reply.staticblock = *stored;
        return reply;
    }
    if (!privatefile(name)) {
        std::string full = webbindir() + "/" + path;
        auto status = platform::statfile(full);
        if (!status && r.local && pagefile(name)) {
            full = webappdatadir() + "/" + path;
            status = platform::statfile(full);
        }
        if (status) {
            if (auto data = cachedfile(full, *status)) {
                reply.text = generateheader(full, data->size());
                reply.ownedblock = std::move(data);
                return reply;
            }
            // Its length is taken at the open: what is sent is what the head announces.
            if (std::shared_ptr<const platform::sendablefile> source = platform::sendablefile::open(full)) {
                reply.text = generateheader(full, source->status().size);
                reply.file = full;
                reply.source = std::move(source);
                return reply;
            }
        }
    }
    if (name.find(".png") != std::string::npos) {
        log_("file not found %s, return white 1x1 image", replytext(path).c_str());
        auto png = pngmem::white(1, 1);
        if (png) {
            reply.text = generateheader(name, png->size());
            reply.ownedblock = std::make_shared<const std::string>(png->begin(), png->end());
            return reply;
        }
    }
    return notfoundreply(path);
}

namespace {
constexpr int64_t filecacherestns = 2'000'000'000;
}  // namespace

// A small file's bytes from the cache while its status is the one just taken, otherwise read
// afresh (and kept when there is room); nothing for large files, which are sent from disk.
std::shared_ptr<const std::string> webserver::cachedfile(const std::string& path, const platform::filestatus& st) {
    if (st.size > filecachemax) return nullptr;
    {
        std::lock_guard g(cachelock_);
        auto at = filecache_.find(path);
        if (at != filecache_.end() && at->second.status == st) return at->second.data;
    }
    std::string bytes;
    if (!platform::readfile(path, bytes) || bytes.size() != st.size) return nullptr;  // changing: from disk
    auto data = std::make_shared<const std::string>(std::move(bytes));
    // File times move in coarse steps: a file written within the last moments may change again
    // without a new status, so it is read afresh until it has rested.
    const int64_t nowns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    if (nowns - st.writtenns < filecacherestns) return data;
    std::lock_guard g(cachelock_);
    auto at = filecache_.find(path);
    if (at != filecache_.end()) {
        filecachebytes_ -= at->second.data->size();
        filecache_.erase(at);
    }
    if (filecachebytes_ + data->size() > filecachebudget) {  // full: start over with the files asked for now
        filecache_.clear();
        filecachebytes_ = 0;
    }
    filecache_[path] = {st, data};
    filecachebytes_ += data->size();
    return data;
}

webserver& programwebserver() {
    static webserver server;
    return server;
}

bool startprogramwebserver(int port) { return programwebserver().start(uint16_t(port), "Velt-Connect"); }

}  // namespace velt
