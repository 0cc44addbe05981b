/*
 * Exercises the TCP and serial transports against peers inside the test process: a local server
 * socket and a pseudo-terminal. A typical test connects, lets the peer accept, has the peer send,
 * and then calls pending(), which pumps wait() and poll() before it takes the finished lines.
 * Nothing arrives in a transport's counters or buffers until that pumping is done, so the checks
 * come after it. The global `running` flag is shared by the whole process, and the test that
 * lowers it raises it again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "device/serialport.h"
#include "device/tcpclient.h"
#include "foundation/globals.h"
#include "integration/device/peers.h"

namespace velt {
namespace {

// Runs ms / 10 rounds, 30 by default, without stopping early, so that data arriving in several
// pieces is complete before the lines are taken. The lines are fetched even if the connection
// closed meanwhile.
std::vector<std::string> pending(tcpclient& c, int ms = 300, std::size_t size = 9999) {
    std::vector<std::string> out;
    for (int i = 0; i < ms / 10; ++i) {
        c.wait(10);
        c.poll();
    }
    std::string line;
    while (c.getline(line, size)) out.push_back(line);
    return out;
}

TEST(tcpclient, lines_are_cut_by_max_line) {
    testpeers::tcpserver peer;
    tcpclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(c.ip, "127.0.0.1");

    peer.send(std::string(700, 'a') + "\r\n");
    auto lines = pending(c);
    ASSERT_EQ(lines.size(), 1u);
    // The other 201 characters are discarded, not returned as a second line.
    EXPECT_EQ(lines[0].size(), 499u);

    c.maxline = 5000;  // as after the console login
    peer.send(std::string(700, 'b') + "\r\n");
    lines = pending(c);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 700u);
}

TEST(tcpclient, sends_lines_and_counts_bytes) {
    testpeers::tcpserver peer;
    tcpclient c;
    ASSERT_TRUE(c.connect("localhost", peer.port(), true));
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(c.sendline("telnet"));
    std::string big(12000, 'x');  // sent in two sends, the line end separately
    ASSERT_TRUE(c.sendline(big));
    EXPECT_EQ(peer.receive(), "telnet\r\n" + big + "\r\n");
    // "telnet" and its line end make 8 bytes, the 12000 characters and theirs 12002.
    EXPECT_EQ(c.bytesout, 8u + 12002u);
    peer.send("12345");
    // Without a line end there is no line to return, but the bytes are counted and the last one is
    // remembered.
    pending(c, 100);
    EXPECT_EQ(c.bytesin, 5u);
    EXPECT_EQ(c.previousbyte, '5');
}

TEST(tcpclient, peer_close_disconnects_and_keeps_the_lines) {
    testpeers::tcpserver peer;
    tcpclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());
    peer.send("first\r\nsecond\r\n");
    // The close follows the data at once, so the client can meet both in the same round of polling
    // and must still deliver the lines.
    peer.closeclient();
    auto lines = pending(c);
    EXPECT_FALSE(c.connected);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(c.sendline("more"));
}

TEST(tcpclient, completebuf_collects_the_raw_stream) {
    testpeers::tcpserver peer;
    tcpclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());
    c.startcollecting();
    std::string data(5000, '\0');
    // The values run from 0 to 250 and so include NUL, CR and LF. A period of 251 does not divide
    // the usual power-of-two block sizes, so a lost or repeated block shows up as a difference.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    peer.send(data);
    pending(c, 300);
    ASSERT_EQ(c.completebuf().size(), data.size());
    EXPECT_EQ(c.completebuf().view(), data);
    EXPECT_EQ(c.completebuf().data()[data.size()], 0);  // kept zero-terminated
    EXPECT_GE(c.completebuf().capacity(), data.size() + 100);
}

// A peer whose line never ends (or that sends one far past any console line) is dropped at the
// line bound; what it sent never took more memory than that. Long lines within it stay whole.
TEST(tcpclient, a_line_past_the_line_bound_drops_the_connection) {
    const struct {
        std::size_t length;
        bool ends;     // a line end follows
        bool dropped;
    } rows[] = {
        {700, true, false},                         // a block answer's size
        {25000, true, false},                       // far past any device line, still whole
        {tcpclient::klinelimit + 1, true, true},
        {0, false, true},                           // never ends
    };
    for (const auto& r : rows) {
        testpeers::tcpserver peer;
        tcpclient c;
        ASSERT_TRUE(c.connect("127.0.0.1", peer.port()));
        // Raised so that the cut by maxline does not shorten the 25000 characters.
        c.maxline = 99999;
        ASSERT_TRUE(peer.accept());
        std::atomic<bool> stop {false};
        // The peer sends from its own thread because a send can block once the socket buffers are
        // full, while this thread has to keep polling to empty them. No ASSERT may stand between
        // here and the join: leaving the scope with a joinable thread ends the program.
        std::thread sender([&] {
            if (r.length) peer.send(std::string(r.length, 'q') + (r.ends ? "\r\n" : ""));
            const std::string chunk(65536, 'q');
            while (!r.length && !stop && peer.connected()) peer.send(chunk);  // until we hang up
        });
        std::vector<std::string> lines;
        std::string line;
        // Ends at the first line or when the client drops the connection; 1000 rounds of 10 ms
        // bound it to about ten seconds.
        for (int i = 0; i < 1000 && c.connected && lines.empty(); ++i) {
            c.wait(10);
            c.poll();
            while (c.getline(line, 99999)) lines.push_back(line);
        }
        // Both steps come before the join: the flag ends the sending loop, and the disconnect
        // releases a send that still waits for the client to read.
        stop = true;
        c.disconnect();
        sender.join();
        EXPECT_EQ(c.lineoverflow(), r.dropped) << r.length;
        if (r.dropped) {
            EXPECT_TRUE(lines.empty()) << r.length;
        } else {
            ASSERT_EQ(lines.size(), 1u) << r.length;
            EXPECT_EQ(lines[0].size(), r.length);
        }
    }
}

// A stop of the program ends every wait of a transport at once, not at its time-out: the waits
// below would each take a minute.
TEST(transports, a_stop_ends_their_waits) {
    testpeers::tcpserver peer;
    tcpclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", peer.port()));
    ASSERT_TRUE(peer.accept());  // a silent peer that reads nothing either
    c.sendtimeout = 60000;
    testpeers::pty term;
    serialport s;
    ASSERT_TRUE(s.open(term.slavepath()));
    const struct {
        const char* what;
        std::function<void()> wait;
    } waits[] = {
        {"tcp wait", [&] { c.wait(60000); }},
        {"tcp send that the peer does not take", [&] { c.send(std::string(64 << 20, 's')); }},
        {"serial wait", [&] { s.wait(60000); }},
        {"sleep", [] { running.sleep(60000); }},
    };
    for (const auto& w : waits) {
        // The row before lowered the flag, and with it still down this wait would end at once and
        // prove nothing.
        running = true;
        std::promise<void> started;
        auto done = std::async(std::launch::async, [&] {
            started.set_value();
            w.wait();
        });
        // Waits until the thread runs, so that the pause below is not used up by its start.
        started.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // most likely inside the wait by now
        running = false;
        // A watchdog far below the wait's own minute, not a measure of speed.
        EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << w.what;
        // After a missed watchdog the wait must still finish before the next row raises the flag
        // again.
        done.wait();
    }
    running = true;
    EXPECT_TRUE(running.sleep(1));  // the stop is lowered again: waits last as long as asked
}

TEST(tcpclient, traffic_log) {
    testpeers::tcpserver peer;
    {
        tcpclient quiet;  // traffic flag off: only the name line is recorded
        ASSERT_TRUE(quiet.connect("127.0.0.1", peer.port(), false, false));
        ASSERT_EQ(quiet.traffic().lines().size(), 1u);
        EXPECT_NE(quiet.traffic().lines()[0].find("    name: "), std::string::npos);
        EXPECT_NE(quiet.traffic().lines()[0].find(" ip: 127.0.0.1"), std::string::npos);
        peer.accept();
        // Takes the quiet client off the server, so that the accept below gets the second one.
        peer.closeclient();
    }
    tcpclient c;
    ASSERT_TRUE(c.connect("127.0.0.1", peer.port(), false, true));
    ASSERT_TRUE(peer.accept());
    c.sendline("hello");
    c.send("secret", true);
    peer.send("answer\r\n");
    pending(c, 100);
    c.disconnect();
    const auto& l = c.traffic().lines();
    // Connect, name, connected, sent, received, disconnected: the secret gets no line of its own.
    ASSERT_EQ(l.size(), 6u);
    // "hh:mm:ss %8u " then the direction marker.
    EXPECT_EQ(l[0].substr(18), "    connect to 127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(l[2].substr(18), "    connected");
    EXPECT_EQ(l[3].substr(18), " => hello");
    EXPECT_EQ(l[4].substr(18), " <= answer");
    // In: "answer" with its line end, 8 bytes. Out: "hello" with its line end, 7, plus the 6 of
    // the secret, which is counted though not logged.
    EXPECT_EQ(l[5].substr(18), "    disconnected in=8 out=13");
    EXPECT_EQ(c.traffic().text().find("secret"), std::string::npos);
}

TEST(tcpclient, connect_errors) {
    tcpclient c;
    // The top-level domain .invalid is reserved and never resolves, so the lookup itself fails.
    EXPECT_FALSE(c.connect("no-such-host.invalid", 23, true));
    EXPECT_EQ(c.error, tcpclient::errorlookup);
    int closedport;
    {
        testpeers::tcpserver gone;
        // The port was just in use by a server that ends with this block, so nothing should listen
        // there and the connection is refused.
        closedport = gone.port();
    }
    EXPECT_FALSE(c.connect("127.0.0.1", closedport, true));
    EXPECT_EQ(c.error, tcpclient::errorconnect);
    EXPECT_FALSE(c.connected);
}

std::vector<std::string> pending(serialport& s, int ms = 300) {
    std::vector<std::string> out;
    for (int i = 0; i < ms / 10; ++i) {
        s.wait(10);
        s.poll();
    }
    std::string line;
    while (s.getline(line)) out.push_back(line);
    return out;
}

TEST(serialport, lines_writes_and_binary_mode_over_a_pseudo_terminal) {
    testpeers::pty term;
    serialport s;
    ASSERT_TRUE(s.open(term.slavepath()));
    EXPECT_TRUE(s.connected);
    ASSERT_TRUE(s.sendline("rdbin 1 0 1 2"));
    EXPECT_EQ(term.receive(), "rdbin 1 0 1 2\r\n");  // raw: no CR/LF translation

    // The first line ends in CR LF, the second in LF alone; both count as line ends, and the long
    // one is cut as over TCP.
    term.send("sk4 usb >\r\n" + std::string(600, 'q') + "\n");
    auto lines = pending(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "sk4 usb >");
    EXPECT_EQ(lines[1].size(), 499u);

    s.startcollecting();
    s.binarymode = true;
    // The length is given because the leading NUL would otherwise end the string at once.
    std::string raw("\x00\x11\r\n\x13\xff", 6);  // XOFF and NUL pass untouched
    term.send(raw);
    // In binary mode the CR LF among the bytes makes no line; the data goes to the collecting
    // buffer only.
    EXPECT_TRUE(pending(s).empty());
    EXPECT_EQ(s.completebuf().view(), raw);
    // 9 characters and CR LF, then 600 and LF, then the 6 raw bytes: the cut line counts in full.
    EXPECT_EQ(s.bytesin, 11u + 601u + 6u);
}

TEST(serialport, open_falls_back_to_the_target_path_and_notices_a_vanished_peer) {
    testpeers::pty term;
    serialport s;
    EXPECT_FALSE(s.open("/nonexistent/ttyACM9"));
    // The argument holds two paths parted by a space, and the second is tried when the first
    // cannot be opened.
    ASSERT_TRUE(s.open("/nonexistent/ttyACM9 " + term.slavepath()));
    term.closemaster();
    // The loss is noticed while polling, so a few rounds must run before `connected` is checked.
    pending(s, 50);
    EXPECT_FALSE(s.connected);
    EXPECT_FALSE(s.write("x"));
}

TEST(serialport, list_includes_the_configured_paths) {
    testpeers::pty term;
    // The variable takes several paths parted by colons; the one that does not exist must be
    // missing from the list.
    std::string extra = "/nonexistent/ttyUSB7:" + term.slavepath();
    ::setenv("VELTCONNECT_SERIAL_PORTS", extra.c_str(), 1);
    std::string list = serialport::listports();
    ::unsetenv("VELTCONNECT_SERIAL_PORTS");
    EXPECT_NE(list.find(term.slavepath() + "\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("ttyUSB7"), std::string::npos);
}

}  // namespace
}  // namespace velt
