#include "webui/webserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/globals.h"
#include "foundation/memfile.h"
#include "httpclient.h"
#include "webui/webresources.h"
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
        port = startserver(server);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        server.stop();
        clearwebresources();
        translations().reset();
        std::filesystem::remove_all(dir);
    }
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
    std::string r = readall(s);
    EXPECT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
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
    EXPECT_EQ(r.rfind("HTTP/1.0 200 OK", 0), 0u);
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
    EXPECT_EQ(r.rfind("HTTP/1.0 404 file not found\r\n", 0), 0u);

    std::ofstream(dir / "data.txt") << "from the data folder";
    EXPECT_EQ(body(request(port, "GET /data.txt HTTP/1.1\r\nHost: localhost\r\n\r\n")), "from the data folder");
    // Remote clients without a login see neither memfiles nor the data folder.
    memfiles().save("x.txt", "secret", 0);
    EXPECT_EQ(request(port, "GET /data.txt HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.2").rfind("HTTP/1.0 404", 0), 0u);
    EXPECT_EQ(request(port, "GET /x.txt HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.2").rfind("HTTP/1.0 404", 0), 0u);
    memfiles().remove("x.txt");
}

TEST_F(httptest, traversalisrefused) {
    std::ofstream(dir.parent_path() / ("outside_" + std::to_string(::getpid()) + ".txt")) << "x";
    for (const char* path : {"/../etc/passwd", "/..%2fetc%2fpasswd", "/a/..\\..\\b.txt", "/%2fetc/passwd",
                             "//etc/passwd", "/x%00.txt"}) {
        std::string r = request(port, std::string("GET ") + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        EXPECT_EQ(r.rfind("HTTP/1.0 404 file not found\r\n", 0), 0u) << path;
    }
    std::filesystem::remove(dir.parent_path() / ("outside_" + std::to_string(::getpid()) + ".txt"));
}

TEST_F(httptest, missingpicturesarewhiteandothernamesarenotfound) {
    std::string r = request(port, "GET /nothere.png HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_EQ(r.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    std::string png = (dir / "white.png").string();
    std::ofstream(png, std::ios::binary) << body(r);
    std::string check = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
                        "'); im.load(); assert im.size == (1, 1); assert im.convert('RGB').getpixel((0, 0)) == "
                        "(255, 255, 255)\"";
    EXPECT_EQ(std::system(check.c_str()), 0);
    r = request(port, "GET /missing.htm HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.0 404 file not found\r\n", 0), 0u);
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
    EXPECT_EQ(request(port, "GET /index.cgi?sessionid=gone_1&w=timer HTTP/1.1\r\nHost: localhost\r\n\r\n"), "reload");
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

}  // namespace
}  // namespace velt
