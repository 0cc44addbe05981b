#include "webui/webserver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/globals.h"
#include "foundation/memfile.h"
#include "httpclient.h"
#include "webui/webevents.h"
#include "webui/webrequests.h"
#include "webui/webresources.h"
#include "webui/webroutes.h"
#include "webui/webtranslate.h"

namespace velt {
namespace {

using namespace testhttp;

class httptest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("webui_http_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        process().appdatadir = dir.string();
        running = true;
        addwebresource("frame.txt", "#object_page\n");
        addwebresource("menu.txt", "#menu=home,|Start|\n");
        addwebresource("page_home.txt", "hello\n");
        server.setlimits(testlimits());
        port = startserver(server);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        server.stop();
        clearwebresources();
        translations().reset();
        std::filesystem::remove_all(dir);
    }
    virtual webserverlimits testlimits() const { return {}; }
    std::filesystem::path dir;
    webserver server;
    int port = 0;
};

TEST_F(httptest, requestsplitacrosssegmentsisansweredonceitscomplete) {
    platform::socket s = connectto(port);
    s.sendall("GET /index.cgi HT", 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    s.sendall("TP/1.1\r\nHost: local", 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::string early;
    s.recvsome(early, 100);
    EXPECT_TRUE(early.empty());
    s.sendall("host\r\n\r\n", 1000);
    std::string r = readreply(s);
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(r.find("hello"), std::string::npos);
    size_t cl = r.find("Content-Length: ");
    ASSERT_NE(cl, std::string::npos);
    EXPECT_EQ(size_t(std::atoi(r.c_str() + cl + 16)), body(r).size());
}

TEST_F(httptest, postwithoutcontentlengthisrefused) {
    std::string r = request(port, "POST /index.cgi?w=x HTTP/1.1\r\nHost: localhost\r\n\r\nsome body");
    EXPECT_EQ(r.rfind("HTTP/1.0 411 Length Required\r\n", 0), 0u);
    // With its length announced, a POST body is taken.
    r = request(port, "POST /index.cgi HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nbody");
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK", 0), 0u);
}

TEST_F(httptest, filesareservedfromthetablememfilesandbesidetheprogram) {
    addwebresource("pic.png", "\x89PNGfake");
    std::string r = request(port, "GET /pic.png HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(r.find("Content-Type: image/png\r\n"), std::string::npos);
    EXPECT_EQ(body(r), "\x89PNGfake");

    memfiles().save("rep_burnafterreading_1.csv", "a;b\r\n", 0);
    r = request(port, "GET /REP_burnafterreading_1.csv HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(r.find("Content-Type: text/csv\r\nContent-Disposition: attachment;\r\n"), std::string::npos);
    EXPECT_EQ(body(r), "a;b\r\n");
    r = request(port, "GET /rep_burnafterreading_1.csv HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 404 file not found\r\n", 0), 0u);

    std::ofstream(dir / "data.txt") << "from the data folder";
    EXPECT_EQ(body(request(port, "GET /data.txt HTTP/1.1\r\nHost: localhost\r\n\r\n")), "from the data folder");
    // Remote clients without a login see neither memfiles nor the data folder.
    memfiles().save("x.txt", "secret", 0);
    EXPECT_EQ(request(port, "GET /data.txt HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.2").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(request(port, "GET /x.txt HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.2").rfind("HTTP/1.1 404", 0), 0u);
    memfiles().remove("x.txt");
}

TEST_F(httptest, traversalisrefused) {
    std::ofstream(dir.parent_path() / ("outside_" + std::to_string(::getpid()) + ".txt")) << "x";
    for (const char* path : {"/../etc/passwd", "/..%2fetc%2fpasswd", "/a/..\\..\\b.txt", "/%2fetc/passwd",
                             "//etc/passwd", "/x%00.txt"}) {
        std::string r = request(port, std::string("GET ") + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        EXPECT_EQ(r.rfind("HTTP/1.1 404 file not found\r\n", 0), 0u) << path;
    }
    std::filesystem::remove(dir.parent_path() / ("outside_" + std::to_string(::getpid()) + ".txt"));
}

TEST_F(httptest, missingpicturesarewhiteandothernamesarenotfound) {
    std::string r = request(port, "GET /nothere.png HTTP/1.0\r\nHost: localhost\r\n\r\n");
    ASSERT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    std::string png = (dir / "white.png").string();
    std::ofstream(png, std::ios::binary) << body(r);
    std::string check = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
                        "'); im.load(); assert im.size == (1, 1); assert im.convert('RGB').getpixel((0, 0)) == "
                        "(255, 255, 255)\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
    r = request(port, "GET /missing.htm HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 404 file not found\r\n", 0), 0u);
    EXPECT_NE(r.find("404 file not found: missing.htm"), std::string::npos);
}

TEST_F(httptest, argumentsaredecodedbeforesplitting) {
    addwebresource("page_home.txt", "#lineinput_q\n");
    std::string page = body(request(port, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    size_t at = page.find("var sessionid='");
    ASSERT_NE(at, std::string::npos);
    std::string id = page.substr(at + 15, page.find('\'', at + 15) - at - 15);
    request(port, "GET /index.cgi?sessionid=" + id + "%26w=li_q:a+b%2Bc HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::string value;
    server.withsession(id, [&](websession& s) { s.page.gettext("q", value); });
    EXPECT_EQ(value, "a+b+c");
}

TEST_F(httptest, blockedsessionisansweredreload) {
    std::string first = body(request(port, "GET /index.cgi?sessionid=gone_1&w=timer HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_NE(first.find("<!DOCTYPE html>"), std::string::npos);
    // A whole reply, its length told, so that a kept connection carries on after it.
    platform::socket s = connectto(port);
    s.sendall("GET /index.cgi?sessionid=gone_1&w=timer HTTP/1.1\r\nHost: localhost\r\n\r\n", 2000);
    std::string r = readreply(s);
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("\r\nContent-Length: 6"), std::string::npos) << r;
    EXPECT_EQ(body(r), "reload");
    s.sendall("GET /index.cgi HTTP/1.1\r\nHost: localhost\r\n\r\n", 2000);
    EXPECT_NE(body(readreply(s)).find("<!DOCTYPE html>"), std::string::npos);
}

TEST_F(httptest, manyparallelclientsallgettheiranswers) {
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    for (int i = 0; i < 40; ++i)
        clients.emplace_back([&] {
            if (body(request(port, "GET /index.cgi HTTP/1.1\r\nHost: localhost\r\n\r\n")).find("hello") != std::string::npos) ++ok;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(ok, 40);
    EXPECT_EQ(server.sessioncount(), 40u);
}

// Files that come from memory (embedded, and small files of the data folder that the cache
// holds) are answered by the listener itself: they come while every request thread is held in
// a page's code, and the pages waiting behind those threads are answered once they are free.
TEST_F(httptest, filesfrommemorycomewhileeveryrequestthreadisbusy) {
    addwebresource("pic.png", "\x89PNGfake");
    const auto file = dir / "rested.txt";
    std::ofstream(file) << "from the cache";
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string getfile = "GET /rested.txt HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(body(request(port, getfile)), "from the cache");  // read once by a request thread

    std::mutex m;
    std::condition_variable cv;
    int held = 0;
    bool release = false;
    setwebeventhandler([&](const webevent& e) {
        if (e.code != evfirstrequest) return;
        std::unique_lock g(m);
        ++held;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    });
    std::vector<std::thread> pages;
    std::atomic<int> answered{0};
    for (int i = 0; i < requestthreadcount + 2; ++i)
        pages.emplace_back([&] {
            if (body(request(port, "GET /index.cgi HTTP/1.1\r\nHost: localhost\r\n\r\n")).find("hello") != std::string::npos)
                ++answered;
        });
    {
        std::unique_lock g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return held == requestthreadcount; }));
    }
    EXPECT_EQ(body(request(port, "GET /pic.png HTTP/1.1\r\nHost: localhost\r\n\r\n")), "\x89PNGfake");
    EXPECT_EQ(body(request(port, getfile)), "from the cache");
    EXPECT_EQ(answered, 0);
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : pages) t.join();
    setwebeventhandler(nullptr);
    EXPECT_EQ(answered, requestthreadcount + 2);
}

// Keep-alive with short bounds: a kept connection closes after 300 ms without a request or
// after its fourth reply.
class keepalivetest : public httptest {
protected:
    webserverlimits testlimits() const override {
        webserverlimits l;
        l.keepalivems = 300;
        l.requestsperconnection = 4;
        return l;
    }
    std::string get(const std::string& path, const std::string& extra = "") {
        return "GET /" + path + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
    }
    // Up to n replies of one connection (they may come in one piece), split by their
    // lengths: each reply's head and body.
    static std::vector<std::pair<std::string, std::string>> readreplies(platform::socket& s, size_t n) {
        std::vector<std::pair<std::string, std::string>> out;
        std::string in;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (out.size() < n && std::chrono::steady_clock::now() < end) {
            const size_t head = in.find("\r\n\r\n"), cl = in.find("Content-Length: ");
            if (head != std::string::npos && cl < head) {
                const size_t length = size_t(std::atoll(in.c_str() + cl + 16));
                if (in.size() >= head + 4 + length) {
                    out.emplace_back(in.substr(0, head + 4), in.substr(head + 4, length));
                    in.erase(0, head + 4 + length);
                    continue;
                }
            }
            platform::pollone(s, platform::pollread, 50);
            if (s.recvsome(in, 1 << 20).status == platform::ioresult::closed) break;
        }
        return out;
    }
};

TEST_F(keepalivetest, onehttp11connectiontakesmanyrequestsuptoitscap) {
    std::ofstream(dir / "a.txt") << "first file";
    platform::socket s = connectto(port);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(s.sendall(get("a.txt"), 2000)) << i;
        const std::string r = readreply(s);
        EXPECT_EQ(body(r), "first file") << i;
        if (i < 4) {
            EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
            EXPECT_NE(r.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << i;
        } else {  // the cap: this reply says so and the connection ends
            EXPECT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
            EXPECT_NE(r.find("\r\nConnection: close\r\n"), std::string::npos);
            EXPECT_TRUE(closedwithin(s, 5000));
        }
    }
    // Pages of the session layer keep the connection as well.
    platform::socket p = connectto(port);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(p.sendall(get("index.cgi"), 2000));
        const std::string r = readreply(p);
        EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i;
        EXPECT_NE(body(r).find("hello"), std::string::npos) << i;
    }
}

TEST_F(keepalivetest, pipelinedrequestsareansweredinorder) {
    std::ofstream(dir / "one.txt") << "1";
    std::ofstream(dir / "two.txt") << "22";
    platform::socket s = connectto(port);
    ASSERT_TRUE(s.sendall(get("one.txt") + get("two.txt") + get("one.txt"), 2000));
    std::string bodies;
    for (const auto& [head, b] : readreplies(s, 3)) bodies += b + "|";
    EXPECT_EQ(bodies, "1|22|1|");
}

// Files too large for the cache are opened by a request thread and sent from the handle: they
// arrive byte for byte, keep the connection, and pipelined requests around them (a file from
// the cache, an embedded one) are answered in the order they came.
TEST_F(keepalivetest, largefilesarrivewholeandinorder) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
    std::ofstream(dir / "big.zip", std::ios::binary) << big;
    std::ofstream(dir / "one.txt") << "1";
    addwebresource("pic.png", "\x89PNGfake");
    platform::socket s = connectto(port);
    ASSERT_TRUE(s.sendall(get("big.zip") + get("one.txt") + get("pic.png") + get("big.zip"), 2000));
    const auto replies = readreplies(s, 4);
    ASSERT_EQ(replies.size(), 4u);
    const std::string expected[] = {big, "1", "\x89PNGfake", big};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(replies[i].second == expected[i]) << i << ": " << replies[i].second.size() << " bytes";
        // The fourth is the cap's last reply.
        EXPECT_EQ(replies[i].first.rfind(i < 3 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.0 200 OK\r\n", 0), 0u) << i;
    }
    EXPECT_TRUE(closedwithin(s, 5000));
}

// A file that gets shorter while it is sent cannot give the length its head announced: the
// connection ends there, and nothing after it passes for a reply.
TEST_F(keepalivetest, afileshortenedwhileitissentendsitsconnection) {
    const auto file = dir / "big.zip";
    const size_t size = 48 * 1024 * 1024;
    std::ofstream(file, std::ios::binary) << std::string(size, 'q');
    std::ofstream(dir / "one.txt") << "1";
    platform::socket s = connectto(port);
    ASSERT_TRUE(s.sendall(get("big.zip") + get("one.txt"), 2000));
    // The first bytes show that the sending began; the socket's buffers hold far less than the file.
    ASSERT_TRUE(platform::pollone(s, platform::pollread, 10000));
    std::filesystem::resize_file(file, 1024);
    const std::string in = readall(s, 20000);
    ASSERT_NE(in.find("\r\n\r\n"), std::string::npos);
    EXPECT_LT(body(in).size(), size);
    EXPECT_EQ(in.find("HTTP/", 1), std::string::npos);
    EXPECT_EQ(server.connectioncount(), 0u);  // closed by the server, not by the time-out of the read
}

// A 404 carries exactly the bytes it counts, so the next reply on the connection starts clean.
TEST_F(keepalivetest, notfoundkeepstheconnectionandthenextreplystartsclean) {
    std::ofstream(dir / "a.txt") << "x";
    platform::socket s = connectto(port);
    ASSERT_TRUE(s.sendall(get("missing.htm"), 2000));
    const std::string missing = readreply(s);
    EXPECT_EQ(missing.rfind("HTTP/1.1 404 file not found\r\n", 0), 0u);
    EXPECT_EQ(body(missing), "404 file not found: missing.htm\r\n");
    ASSERT_TRUE(s.sendall(get("a.txt"), 2000));
    const std::string next = readreply(s);
    EXPECT_EQ(next.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << next;
    EXPECT_EQ(body(next), "x");
}

TEST_F(keepalivetest, idlekeptconnectioncloses) {
    std::ofstream(dir / "a.txt") << "x";
    platform::socket s = connectto(port);
    ASSERT_TRUE(s.sendall(get("a.txt"), 2000));
    EXPECT_EQ(body(readreply(s)), "x");
    EXPECT_TRUE(closedwithin(s, 10000));
}

TEST_F(keepalivetest, http10andconnectioncloseendafterthereply) {
    std::ofstream(dir / "a.txt") << "x";
    for (const std::string& raw : {std::string("GET /a.txt HTTP/1.0\r\nHost: localhost\r\n\r\n"),
                                  get("a.txt", "Connection: close\r\n"), get("a.txt", "Connection: Close\r\n")}) {
        platform::socket s = connectto(port);
        ASSERT_TRUE(s.sendall(raw, 2000));
        const std::string r = readreply(s);
        EXPECT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << raw;
        EXPECT_NE(r.find("\r\nConnection: close\r\n"), std::string::npos) << raw;
        EXPECT_TRUE(closedwithin(s, 5000)) << raw;
    }
}

// Small files come from memory while they are unchanged; a change (in size or not) shows at once.
TEST_F(keepalivetest, changedfileisservedfresh) {
    const auto file = dir / "page.txt";
    auto fetch = [&] { return body(request(port, get("page.txt"))); };
    std::ofstream(file) << "version 1";
    EXPECT_EQ(fetch(), "version 1");
    EXPECT_EQ(fetch(), "version 1");
    std::ofstream(file) << "version 2";  // same size
    EXPECT_EQ(fetch(), "version 2");
    std::ofstream(file) << "the third version";
    EXPECT_EQ(fetch(), "the third version");
    // Files that have rested are kept in memory; a new write time tells their change.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::ofstream(file) << "rested A";
    std::filesystem::last_write_time(file, past);
    EXPECT_EQ(fetch(), "rested A");
    EXPECT_EQ(fetch(), "rested A");
    std::ofstream(file) << "rested B";
    std::filesystem::last_write_time(file, past + std::chrono::minutes(1));
    EXPECT_EQ(fetch(), "rested B");
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

using namespace testhttp;

// A route's memory handler answers on the listener what it holds; the rest goes to its handler,
// and both come before the files (even those the listener would answer from memory).
TEST(webroutes, thememoryhandleranswerswhatitholdsthehandlertherest) {
    running = true;
    addwebresource("metrics/kept", "a file\n");
    addwebresource("metrics/other", "a file\n");
    addwebroute(
        "metrics/", true, [](const httprequest& r) { return pagereply("handled " + r.path); },
        [](const httprequest& r) -> std::optional<httpreply> {
            if (r.path != "metrics/kept") return std::nullopt;
            return pagereply("from memory");
        });
    webserver server;
    const int port = startserver(server);
    ASSERT_GT(port, 0);
    auto get = [&](const std::string& path) {
        return body(request(port, "GET /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    };
    EXPECT_EQ(get("metrics/kept"), "from memory");
    EXPECT_EQ(get("metrics/other?b=1"), "handled metrics/other");
    server.stop();
    clearwebroutes();
    clearwebresources();
}

}  // namespace
}  // namespace velt
