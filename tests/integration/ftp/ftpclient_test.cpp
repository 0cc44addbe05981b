#include "ftp/ftpclient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "foundation/outcomes.h"
#include "integration/device/peers.h"
#include "integration/ftp/ftpserverprocess.h"

namespace velt {
namespace {

using testing::ftpserverprocess;
using testsupport::tempfolder;

constexpr uint32_t shortidle = 400;

class ftpclienttest : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& options = {}) {
        server = std::make_unique<ftpserverprocess>(root.path(), options);
        ASSERT_NE(server->port, 0) << "ftp server did not start";
        client.port = server->port;
        // A refused step is answered with an ignored 530; do not wait the full time for more.
        client.replytimeout = 2000;
    }
    bool login(const char* password = ftpserverprocess::password) {
        return client.connect("127.0.0.1", ftpserverprocess::user, password);
    }

    tempfolder root;
    std::unique_ptr<ftpserverprocess> server;
    ftpclient client;
};

TEST_F(ftpclienttest, listsRetrievesStoresAndQuits) {
    const std::string log = "log[1];01.05.2018;10:20:30;2;1;0;0\r\n";
    root.write("LOG/log_20180501.csv", log);
    root.write("ip_config.cfg", "IP: 192.168.1.20\r\n");
    start();
    ASSERT_TRUE(login());
    EXPECT_TRUE(client.loggedin);
    EXPECT_EQ(client.lasterror, ftpclient::none);

    const outcomecounts before = outcomes().now();
    auto listing = client.list(shortidle, "LOG");
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find(" 36 "), std::string::npos) << *listing;
    EXPECT_NE(listing->find("log_20180501.csv"), std::string::npos) << *listing;

    auto bytes = client.retrieve("log_20180501.csv", shortidle, "LOG");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, log);
    bytes = client.retrieve("ip_config.cfg", shortidle, "/");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "IP: 192.168.1.20\r\n");
    // A missing file is refused by the server, and the session goes on.
    EXPECT_FALSE(client.retrieve("nothere.csv", shortidle, "LOG"));
    // What a read received over FTP (its result line's bytes count them with the console's).
    EXPECT_EQ(outcomes().now().since(before, outcome::ftpbytes), listing->size() + log.size() + 18);

    tempfolder local;
    std::string payload(200000, 'x');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
    local.write("mail_cfg.cfg", payload);
    // The session is in LOG now; the store names the root.
    EXPECT_TRUE(client.store(local.path() + "/mail_cfg.cfg", "mail_cfg.cfg", "/"));
    EXPECT_EQ(root.read("mail_cfg.cfg"), payload);
    EXPECT_FALSE(client.store(local.path() + "/missing", "x"));

    client.quit();
    EXPECT_FALSE(client.loggedin);
    EXPECT_FALSE(client.control.connected);
}

TEST_F(ftpclienttest, loginFailuresTellTheStep) {
    start();
    EXPECT_FALSE(login("wrong"));
    EXPECT_EQ(client.lasterror, ftpclient::passwordrefused);
    EXPECT_FALSE(client.loggedin);

    ftpclient nobody;
    nobody.port = 1;  // nothing listens there
    EXPECT_FALSE(nobody.connect("127.0.0.1", "admin", "x"));
    EXPECT_EQ(nobody.lasterror, ftpclient::connectfailed);

    // A line end in the user name would smuggle a command onto the control connection.
    EXPECT_FALSE(client.connect("127.0.0.1", "admin\r\nDELE x", ftpserverprocess::password));
    EXPECT_EQ(client.lasterror, ftpclient::userrefused);
}

TEST_F(ftpclienttest, passwordAnswered530Then230LogsIn) {
    start({"--pass530"});
    EXPECT_TRUE(login());
    EXPECT_TRUE(client.retrieve("x", shortidle, "/") == std::nullopt);
}

TEST_F(ftpclienttest, multiLineLoginReplyIsReadWhole) {
    start({"--welcome", std::string(100, 'w')});
    EXPECT_TRUE(login());
    root.write("a.txt", "abc");
    auto bytes = client.retrieve("a.txt", shortidle, "/");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "abc");
}

TEST_F(ftpclienttest, passiveReplyWithPortZeroIsRefused) {
    root.write("LOG/log_1.csv", "x");
    start({"--pasvport0"});
    ASSERT_TRUE(login());
    EXPECT_FALSE(client.list(shortidle, "LOG"));
    EXPECT_FALSE(client.retrieve("log_1.csv", shortidle, "LOG"));
    EXPECT_FALSE(client.dataopen);
}

TEST_F(ftpclienttest, stalledTransferFailsAfterIdleTimeout) {
    root.write("LOG/log_stall.csv", "never sent");
    root.write("LOG/log_ok.csv", "fine");
    start({"--stall", "log_stall.csv"});
    ASSERT_TRUE(login());
    EXPECT_FALSE(client.retrieve("log_stall.csv", shortidle, "LOG"));
}

TEST_F(ftpclienttest, slowTransferRunsWhileDataKeepArriving) {
    std::string bytes(2000, 'a');
    root.write("slow.bin", bytes);
    start({"--drip", "slow.bin"});
    ASSERT_TRUE(login());
    // Sent over two seconds, in pieces closer together than the idle time-out.
    auto got = client.retrieve("slow.bin", 600, "/");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, bytes);
}

TEST_F(ftpclienttest, transfersAreBounded) {
    std::string listingfiles;
    for (int i = 0; i < 40; ++i) root.write("LOG/log_" + std::to_string(1000 + i) + ".csv", "x");
    root.write("big.bin", std::string(100000, 'b'));
    start();
    ASSERT_TRUE(login());
    EXPECT_FALSE(client.retrieve("big.bin", shortidle, "/", 50000));

    ASSERT_TRUE(login());
    auto listing = client.list(shortidle, "LOG", 1000);
    ASSERT_TRUE(listing);
    EXPECT_LE(listing->size(), 1000u);
    ASSERT_FALSE(listing->empty());
    // Only whole lines are kept.
    EXPECT_EQ(listing->back(), '\n');
}

// A server that never stops sending: each transfer stops at its own bound, says which one it
// was, and never holds more than the bound (the rest is left unread).
TEST_F(ftpclienttest, endlessAnswersStopAtTheirBoundAndSayWhichOne) {
    root.write("endless.bin", "the server sends more than this");
    root.write("LOG/log_1.csv", "x");
    start({"--endless", "endless.bin", "--endlesslist"});
    const struct {
        ftpclient::limit kind;
        size_t bytes;
    } files[] = {{ftpclient::limit::configfile, 20000}, {ftpclient::limit::logfile, 300000}};
    for (const auto& f : files) {
        ASSERT_TRUE(login());
        EXPECT_FALSE(client.retrieve("endless.bin", shortidle, "/", f.bytes, f.kind));
        EXPECT_EQ(client.lastlimit, f.kind);
        EXPECT_EQ(client.data.completebuf().size(), f.bytes + 1);  // one byte tells it went on
        EXPECT_LT(client.data.completebuf().capacity(), f.bytes + 4096);  // no doubling past it
        EXPECT_FALSE(client.data.connected);
    }

    ASSERT_TRUE(login());
    const size_t bound = 100000;
    auto listing = client.list(shortidle, "LOG", bound);
    ASSERT_TRUE(listing);
    EXPECT_EQ(client.lastlimit, ftpclient::limit::listing);
    EXPECT_LE(listing->size(), bound);
    EXPECT_GT(listing->size(), bound - 100);  // cut after its last whole line
    EXPECT_EQ(listing->back(), '\n');

    // Within its bounds a transfer reports none.
    ASSERT_TRUE(login());
    EXPECT_EQ(client.retrieve("log_1.csv", shortidle, "LOG").value_or(""), "x");
    EXPECT_EQ(client.lastlimit, ftpclient::limit::none);
}

// A control connection whose greeting never ends is dropped at the line bound; the login fails
// instead of taking the line into memory.
TEST_F(ftpclienttest, replyLineWithoutEndDropsTheControlConnection) {
    testpeers::tcpserver peer;
    std::atomic<bool> stop {false};
    std::thread server([&] {
        if (!peer.accept()) return;
        peer.send("220-");
        const std::string chunk(4096, 'x');
        while (!stop && peer.connected()) peer.send(chunk);
    });
    client.port = uint16_t(peer.port());
    client.replytimeout = 2000;
    EXPECT_FALSE(client.connect("127.0.0.1", "admin", "pw"));
    EXPECT_TRUE(client.control.lineoverflow());
    EXPECT_FALSE(client.control.connected);
    stop = true;
    server.join();
}

}  // namespace
}  // namespace velt
