// The web server's I/O thread: it binds the port, accepts, receives, checks each request's
// head and body against the bounds, queues whole requests for the request threads and sends
// their replies. It wakes on socket events (an event poll: epoll on Linux) and on replies
// handed back. Every connection's state lives here (internal to the web server).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/eventpoll.h"
#include "platform/socket.h"
#include "webui/httpreply.h"
#include "webui/weblimits.h"

namespace velt {

constexpr size_t joinedbodymax = 256 * 1024;  // memory blocks copied behind their head for one write

class fileresponder;
class requestthreads;
class sessiontable;
struct httprequest;

// Where a connection's reply is: receiving its request (or queued), about to send, sending
// the head and body in memory, the memory block or the file, waiting for room for one of
// them, or sent.
enum class sendstate { receiving, ready, text, block, file, waittext, waitblock, waitfile, done };

// One accepted socket. Owned by the listener thread, except its receive and send buffers while
// it is queued: a request thread then reads the request and writes the reply's bytes, and
// hands the reply back. One request of a connection is answered at a time, so pipelined
// replies keep their order.
struct webconnection {
    bool free = true;
    platform::socket sock;
    std::string clientaddress;
    bool local = false;  // from 127.0.0.1: counted in the local share
    uint32_t lastactivity = 0;
    std::string recvbuf;
    bool queued = false;
    sendstate state = sendstate::receiving;
    httpreply reply;   // what is sent after `out`: the opened file or the memory block
    std::string out;   // the reply's head and body in memory, as they go out
    bool broken = false;
    size_t offset = 0;
    size_t remaining = 0;
    short watching = 0;   // what the event poll waits for on this socket (0: not registered)
    bool active = false;  // in the list of connections that have more to send at once
    uint64_t bytesreceived = 0;
    size_t slot = 0;
    int thread = -1;  // the request thread that answered its last request (under its lock)
    // Receiving: the head's end once seen (npos before), how far the buffer was scanned for
    // it, the length the whole request has, when its first byte came, and the bytes charged
    // to the server's budget for this connection.
    size_t headend = std::string::npos;
    size_t scanned = 0;
    size_t expected = 0;
    uint32_t firstbyte = 0;
    size_t charged = 0;
    // Keep-alive: whether the connection stays after the reply being sent, and the requests it
    // has been answered. Bytes of the next request that came with the last one stay in recvbuf.
    bool keep = false;
    uint32_t served = 0;

    void clear();
    bool waiting() const { return state >= sendstate::waittext && state <= sendstate::waitfile; }
};

// A reply a request thread hands back; its bytes in memory are in the connection's `out`.
struct readyitem {
    webconnection* c = nullptr;
    httpreply reply;
    bool keep = false;  // the connection stays for the next request
    bool answered = false;  // false: the connection closes without a reply
};

// Whether a request's connection stays after its reply: the client keeps it, it has requests
// left, and the reply's head tells its length.
bool keepsconnection(const httprequest& r, const httpreply& reply, uint32_t served, const webserverlimits& limits);

class weblistener {
public:
    // The port to bind, whether it is bound, the count of open connections: shared with the
    // server, which shows them.
    struct shared {
        std::atomic<uint32_t>& port;
        std::atomic<bool>& listening;
        std::atomic<size_t>& connections;
        const std::atomic<bool>& stopping;
    };
    weblistener(shared s, const webserverlimits& limits, sessiontable& sessions, fileresponder& files,
                requestthreads& requests);
    weblistener(const weblistener&) = delete;
    weblistener& operator=(const weblistener&) = delete;

    bool valid() const { return poll_.valid(); }
    // Runs until the program stops running or the server is stopped.
    void run();
    // After run(), once the request threads are gone: closes every socket.
    void closeall();
    // From a request thread: the reply of a queued connection.
    void handback(readyitem item);
    // Wakes the loop (the server stops).
    void wake() { poll_.wake(); }

private:
    bool alive() const;
    bool bind(int& attempt, int& askedport);
    void handleevents(const std::vector<platform::eventpoll::event>& events, uint32_t now, bool& acceptnow);
    void takereplies(uint32_t now);
    void sendturns(uint32_t now);
    void acceptwaiting(uint32_t now);
    webconnection& freeslot();
    void settle(webconnection& c, uint32_t now);
    void closeconnection(webconnection& c);
    void receive(webconnection& c, uint32_t now);
    bool advance(webconnection& c, uint32_t now);
    void headcomplete(webconnection& c, httprequest& h, uint32_t now);
    bool answerfrommemory(webconnection& c, const httprequest& h, uint32_t now);
    void startreply(webconnection& c, httpreply reply, uint32_t now, bool keep);
    void refuse(webconnection& c, int status, uint32_t now);
    void sendsome(webconnection& c, uint32_t now);
    bool sendmemory(webconnection& c, size_t& budget, uint32_t now);
    bool sendfile(webconnection& c, size_t& budget, uint32_t now);
    void nextrequest(webconnection& c, uint32_t now);
    void checkdeadlines(uint32_t now);
    size_t addressshare() const;
    bool share(webconnection& c, size_t budget);
    void sent(webconnection& c, size_t bytes, size_t& budget, uint32_t now);

    shared shared_;
    const webserverlimits& limits_;
    sessiontable& sessions_;
    fileresponder& files_;
    requestthreads& requests_;

    platform::socket listener_;
    platform::eventpoll poll_;  // the listener's sockets; request threads wake it
    std::vector<std::unique_ptr<webconnection>> connections_;
    std::mutex readylock_;
    std::vector<readyitem> ready_;  // guarded by readylock_
    std::vector<readyitem> taken_;  // the list being worked through
    // Open connections per client address, received bytes held (charged).
    std::unordered_map<std::string, size_t> peraddress_;
    size_t remote_ = 0;  // open connections of remote clients
    size_t buffered_ = 0;
    // Connections whose sending stopped at its share of a pass, not for room.
    std::vector<webconnection*> active_;
};

}  // namespace velt
