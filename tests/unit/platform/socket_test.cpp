/*
 * Exercises the TCP functions against the real network stack on loopback, with no outside host
 * needed. Most tests get a listener and both ends of one connection from connected(), send on one
 * end and read on the other, either with a single recvsome() or through recvfor(), which gathers a
 * stream that arrives in pieces. The calls do not wait for data by themselves, so pollone() stands
 * before a read that must find something. Each listener asks for port 0 and reads the number back
 * with localport(), so parallel runs do not collide.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/system.h"

namespace velt::platform {
namespace {

// A listener on a free loopback port and one accepted connection to it.
struct pair {
    socket listener, client, server;
};

// The connect finishes before the accept, because the kernel completes the handshake for a
// listening socket on its own; so one thread can play both sides. The poll then waits until the
// connection can be taken, as tcpaccept() gives an empty result when none is queued.
pair connected(const std::string& bindip = "") {
    pair p;
    connectresult l = tcplisten(0, "127.0.0.1");
    EXPECT_TRUE(l.sock) << l.err.text;
    p.listener = std::move(*l.sock);
    connectresult c = tcpconnect("127.0.0.1", p.listener.localport(), 2000, bindip);
    EXPECT_TRUE(c.sock) << c.err.text;
    p.client = std::move(*c.sock);
    EXPECT_TRUE(pollone(p.listener, pollread, 2000));
    connectresult a = tcpaccept(p.listener);
    EXPECT_TRUE(a.sock) << a.err.text;
    p.server = std::move(*a.sock);
    return p;
}

// Returns what has arrived once want bytes are there, the time is up or the connection ends, so a
// short result shows up in the caller's comparison. It may also return more than want, since each
// read takes up to 65536 bytes.
std::string recvfor(socket& s, size_t want, int timeoutms) {
    std::string got;
    uint64_t end = tickms() + static_cast<uint64_t>(timeoutms);
    while (got.size() < want && tickms() < end) {
        // Waits in slices of 50 ms so that the deadline is checked again even when nothing comes.
        // A wouldblock after an empty slice just goes round the loop.
        pollone(s, pollread, 50);
        ioresult r = s.recvsome(got, 65536);
        if (r.status == ioresult::closed || r.status == ioresult::error) break;
    }
    return got;
}

TEST(Socket, ConnectSendReceiveAndAddresses) {
    pair p = connected();
    ASSERT_TRUE(p.client.valid() && p.server.valid());
    EXPECT_TRUE(p.client.sendall("hello", 1000));
    EXPECT_EQ(recvfor(p.server, 5, 2000), "hello");
    EXPECT_EQ(p.server.peerip(), "127.0.0.1");
    EXPECT_EQ(p.client.peeraddress(), "127.0.0.1:" + std::to_string(p.listener.localport()));
    // An accepted socket keeps the listener's port, so the server's own address is the one the
    // client dialled.
    EXPECT_EQ(p.server.localaddress(), p.client.peeraddress());

    // Nothing waiting: wouldblock, and a poll times out.
    std::string buf;
    EXPECT_EQ(p.server.recvsome(buf, 100).status, ioresult::wouldblock);
    EXPECT_FALSE(pollone(p.server, pollread, 20));
    // No connection waiting at the listener: an empty result without error.
    connectresult none = tcpaccept(p.listener);
    EXPECT_FALSE(none.sock);
    EXPECT_EQ(none.err.code, 0);
}

TEST(Socket, PeerCloseAndBrokenPipe) {
    pair p = connected();
    p.client.close();
    std::string buf;
    ASSERT_TRUE(pollone(p.server, pollread, 1000));
    EXPECT_EQ(p.server.recvsome(buf, 100).status, ioresult::closed);
    // Writing to a closed peer reports it and raises no SIGPIPE.
    bool failed = false;
    // The first writes can succeed: the kernel takes the data and learns that the peer is gone
    // from the reset that answers it. The pause gives that reset time to arrive.
    for (int i = 0; i < 50 && !failed; ++i) {
        ioresult r = p.server.sendsome(std::string(65536, 'x'));
        failed = r.status == ioresult::closed || r.status == ioresult::error;
        platform::sleepms(5);
    }
    EXPECT_TRUE(failed);
}

TEST(Socket, LargeTransferWithBackpressure) {
    pair p = connected();
    std::string data(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131);
    std::string got;
    // The reader needs its own thread: 8 MiB can be more than the socket buffers hold, and
    // sendall() would then wait for room that nobody makes.
    std::thread reader([&] { got = recvfor(p.server, data.size(), 20000); });
    EXPECT_TRUE(p.client.sendall(data, 20000));
    reader.join();
    EXPECT_EQ(got.size(), data.size());
    // Compared as a bool, so a mismatch does not print both 8 MiB strings.
    EXPECT_TRUE(got == data);
}

TEST(Socket, BindsTheLocalSideWhenAsked) {
    pair p = connected("127.0.0.2");
    ASSERT_TRUE(p.server.valid());
    EXPECT_EQ(p.server.peerip(), "127.0.0.2");
}

TEST(Socket, Errors) {
    // A port nobody listens on: find one by listening and closing again.
    int port;
    {
        connectresult l = tcplisten(0, "127.0.0.1");
        ASSERT_TRUE(l.sock);
        port = l.sock->localport();
    }
    connectresult c = tcpconnect("127.0.0.1", port, 2000);
    EXPECT_FALSE(c.sock);
    EXPECT_NE(c.err.code, 0);
    EXPECT_FALSE(c.err.text.empty());
    EXPECT_FALSE(tcpconnect("127.0.0.1", 0, 100).sock);
    EXPECT_FALSE(tcpconnect("no such host.invalid", 23, 500).sock);
    EXPECT_FALSE(tcplisten(0, "not an address").sock);
    // A port in use cannot be taken twice.
    connectresult a = tcplisten(0, "127.0.0.1");
    ASSERT_TRUE(a.sock);
    EXPECT_FALSE(tcplisten(a.sock->localport(), "127.0.0.1").sock);
    // Never opened: both directions must report error, not wouldblock, which would make a caller
    // wait and try again.
    socket closed;
    std::string buf;
    EXPECT_EQ(closed.sendsome("x").status, ioresult::error);
    EXPECT_EQ(closed.recvsome(buf, 1).status, ioresult::error);
}

TEST(Socket, PollManySocketsTellsWhichIsReady) {
    pair a = connected();
    pair b = connected();
    b.client.sendall("x", 1000);
    std::vector<pollitem> items {{&a.server, pollread, 0}, {&b.server, pollread, 0}};
    // The result is the number of ready items, and ready is filled in per item.
    ASSERT_EQ(pollsockets(items, 1000), 1);
    EXPECT_EQ(items[0].ready, 0);
    EXPECT_TRUE(items[1].ready & pollread);
}

}  // namespace
}  // namespace velt::platform
