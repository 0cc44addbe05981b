// The server against hostile clients: private files, traversal, script in paths, oversized
// and slow requests, connection floods. Remote clients bind their sockets to 127.0.0.x.
#include "webui/webserver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "foundation/globals.h"
#include "httpclient.h"
#include "support/logcapture.h"
#include "webui/webevents.h"
#include "webui/webrequests.h"
#include "webui/webresources.h"
#include "webui/webtranslate.h"

namespace velt {
namespace {

using namespace testhttp;

std::string headof(const std::string& reply) { return reply.substr(0, reply.find("\r\n\r\n") + 2); }

class guardtest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("webui_guard_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "bin");
        process().appdatadir = (dir / "data").string();
        oldbin = process().bindir;
        process().bindir = (dir / "bin").string();
        running = true;
        addwebresource("frame.txt", "#object_page\n");
        addwebresource("menu.txt", "#menu=home,|Start|\n");
        addwebresource("page_home.txt", "hello\n");
        addwebresource("page_homepi.txt", "login please\n");
    }
    void start(const webserverlimits& limits = {}) {
        server.setlimits(limits);
        port = startserver(server);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        server.stop();
        setwebeventhandler(nullptr);
        clearwebresources();
        translations().reset();
        process().bindir = oldbin;
        std::filesystem::remove_all(dir);
    }
    std::string get(const std::string& target, const std::string& from = "", const std::string& fields = "") {
        std::string host = fields.find("Host:") == std::string::npos ? "Host: localhost:" + std::to_string(port) + "\r\n" : "";
        return request(port, "GET /" + target + " HTTP/1.1\r\n" + host + fields + "\r\n", from);
    }
    // A session's id (a local one without an address).
    std::string session(const std::string& from = "") {
        return sessionof(body(get("index.cgi", from)));
    }
    bool waitfor(const std::function<bool()>& f, int ms = 10000) {
        for (int i = 0; i < ms / 20; ++i) {
            if (f()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return f();
    }
    std::filesystem::path dir;
    std::string oldbin;
    webserver server;
    int port = 0;
};

TEST_F(guardtest, privatefilesareneverservedandthedatafolderonlytolocalpages) {
    start();
    std::filesystem::path data = dir / "data";
    for (const char* sub : {"log", "tmp", "dev_1", "update", "sub", "collect"}) std::filesystem::create_directories(data / sub);
    const char* files[] = {"connections", "connections.key", "settings.xml", "tcplog.txt", "log/log_2026.txt",
                           "tmp/a.htm", "dev_1/raw.bin", "dev_1/report.htm", "update/fw.zip", "crash_1.txt",
                           "sub/page.htm", "data.bin", "report.htm", "chart.png", "schedules",
                           "collect/attempts_20260101.csv"};
    for (const char* f : files) std::ofstream(data / f) << "FROMDATA " << f;
    // Beside the program only the pictures and templates of its pages are served.
    std::filesystem::create_directories(dir / "bin" / "sub");
    const char* bin[] = {"beside.htm", "connections.key", "veltconnect", "Makefile", "CMakeCache.txt", "notes.txt",
                         "logo.png", "Logo.JPG", "page_extra.txt", "sub/pic.png", "cmake_install.cmake"};
    for (const char* f : bin) std::ofstream(dir / "bin" / f) << "FROMBIN " << f;

    std::vector<std::string> paths(std::begin(files), std::end(files));
    paths.insert(paths.end(), std::begin(bin), std::end(bin));
    for (const char* p : {"CONNECTIONS.KEY", "Settings.XML", "VeltConnect"}) paths.push_back(p);
    const std::set<std::string> served = {"report.htm", "chart.png", "logo.png", "Logo.JPG", "page_extra.txt"};
    for (const std::string& p : paths)
        EXPECT_EQ(get(p).find("FROM") != std::string::npos, served.count(p) == 1) << p;
    // Only local pages see the data folder: not other addresses, not a rebinding page's host,
    // not a request without a host.
    EXPECT_EQ(get("report.htm", "127.0.0.2").find("FROMDATA"), std::string::npos);
    EXPECT_EQ(get("report.htm", "", "Host: attacker.example:" + std::to_string(port) + "\r\n").find("FROMDATA"),
              std::string::npos);
    EXPECT_EQ(request(port, "GET /report.htm HTTP/1.0\r\n\r\n").find("FROMDATA"), std::string::npos);
    EXPECT_NE(get("report.htm", "", "Host: [::1]:" + std::to_string(port) + "\r\n").find("FROMDATA"), std::string::npos);
    // The pictures beside the program are for everyone, nothing else there is.
    EXPECT_NE(get("logo.png", "127.0.0.2").find("FROMBIN"), std::string::npos);
    for (const char* p : {"connections.key", "veltconnect", "Makefile", "beside.htm"})
        EXPECT_EQ(get(p, "127.0.0.2").find("FROMBIN"), std::string::npos) << p;
    // A rebinding page gets the login page, as any remote client.
    EXPECT_NE(body(get("index.cgi", "", "Host: attacker.example\r\n")).find("login please"), std::string::npos);
    EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos);
}

TEST_F(guardtest, remoteclientsreadnoprivatefilethroughtemplatenames) {
    start();
    std::ofstream(dir / "data" / "connections.key", std::ios::binary) << "KEYBYTES-0123456789abcdef0123456";
    std::ofstream(dir / "data" / "settings.xml") << "<settings>SETTINGBYTES</settings>";
    for (const char* arg : {"frame", "menu", "home"})
        for (const char* name : {"connections.key", "settings.xml"})
            for (const char* from : {"127.0.0.2", ""}) {
                std::string r = get(std::string("index.cgi?") + arg + "=" + name, from);
                EXPECT_EQ(r.find("BYTES"), std::string::npos) << arg << "=" << name << " from " << from;
            }
}

TEST_F(guardtest, traversalneverreachesthebait) {
    start();
    // The bait lies beside the data folder and the program's folder, outside both.
    std::string marker = "BAIT-" + std::to_string(::getpid());
    std::ofstream(dir / "bait.htm") << marker;
    std::ofstream(dir / "bait.png") << marker;
    std::string absolute = (dir / "bait.htm").string();
    const std::string ups[] = {"../",     "..%2f",   "..%2F",  "%2e%2e/", "%2e%2e%2f", ".%2e/",       "%2e./",
                               "..\\",    "..%5c",   "%2e%2e%5c", "..%252f", "%252e%252e/", "....//",  "..;/",
                               "./../",   ".../",    "..%00/", "..%c0%af", "..%e0%80%af", "%%32%65%%32%65/",
                               "..//",    "..\\/",   " ../",   "..%20/",  "%2e%2e%u2215"};
    const std::string names[] = {"bait.htm", "bait.png", "bait.htm%00.png", "bait.htm?x=1", "bait.htm#x",
                                 "BAIT.HTM"};
    std::vector<std::string> paths;
    for (const std::string& up : ups)
        for (int depth = 1; depth <= 3; ++depth)
            for (const std::string& name : names) {
                std::string p;
                for (int i = 0; i < depth; ++i) p += up;
                paths.push_back(p + name);
                paths.push_back("sub/" + p + name);
                paths.push_back("index.cgi/" + p + name);
            }
    for (const char* pre : {"", "/", "%2f", "%5c", "\\", "file:", "..", "./"}) paths.push_back(std::string(pre) + absolute);
    size_t checked = 0;
    for (const std::string& p : paths) {
        std::string r = get(p);
        EXPECT_EQ(r.find(marker), std::string::npos) << p;
        EXPECT_FALSE(r.empty()) << p;
        ++checked;
    }
    EXPECT_GT(checked, 1000u);
}

TEST_F(guardtest, outsidetextinrepliesisinert) {
    start();
    std::string r = get("%3Cscript%3Ealert(1)%3C/script%3E.htm");
    EXPECT_EQ(r.rfind("HTTP/1.1 404 file not found\r\n", 0), 0u);
    EXPECT_EQ(r.find("<script"), std::string::npos);
    EXPECT_NE(body(r).find("&lt;script&gt;alert(1)&lt;/script&gt;.htm"), std::string::npos);
    r = get("x%0d%0aSet-Cookie:%20a=1%0d%0a%0d%0a%3Cb%3E.htm");
    EXPECT_EQ(headof(r).find("Set-Cookie"), std::string::npos);
    EXPECT_EQ(r.find("<b>"), std::string::npos);
    EXPECT_EQ(r.find("\r\nSet-Cookie"), std::string::npos);

    // Every kind of reply forbids sniffing and foreign frames.
    std::ofstream(dir / "bin" / "f.htm") << "file";
    std::string id = session();
    const std::string replies[] = {get("f.htm"), get("nothing.htm"), get("index.cgi"),
                                   get("index.cgi?sessionid=" + id + "&w=timer"),
                                   request(port, "POST /index.cgi HTTP/1.1\r\nHost: localhost\r\n\r\n")};
    for (const std::string& reply : replies) {
        std::string head = headof(reply);
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << reply;
        EXPECT_NE(head.find("\r\nContent-Security-Policy: frame-ancestors 'self'; object-src 'none'; base-uri 'none'"),
                  std::string::npos)
            << reply;
    }
}

TEST_F(guardtest, headsarelimitedateverybyte) {
    start();
    size_t before = residentbytes();
    // A flood without a line feed is answered and closed once the limit is passed.
    std::vector<platform::socket> floods;
    for (int i = 0; i < 8; ++i) {
        floods.push_back(connectto(port, "127.0.0.2"));
        ASSERT_TRUE(floods.back().valid());
    }
    std::string chunk(256 * 1024, 'G');
    for (auto& s : floods) s.sendall(chunk, 3000);
    for (auto& s : floods) {
        std::string reply = readall(s, 10000);
        EXPECT_EQ(reply.rfind("HTTP/1.0 431 ", 0), 0u) << reply.substr(0, 80);
    }
    // A complete head above the limit is not answered either.
    std::string big = "GET /index.cgi HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\n";
    EXPECT_EQ(request(port, big).rfind("HTTP/1.0 431 ", 0), 0u);
    EXPECT_LT(residentbytes(), before + 16 * 1024 * 1024);
    EXPECT_TRUE(waitfor([&] { return server.connectioncount() == 0; }));
}

TEST_F(guardtest, largebodiesareforuploadsofalivesession) {
    webserverlimits limits;
    limits.bufferbudget = 24 * 1024 * 1024;
    start(limits);
    std::string id = session();
    ASSERT_FALSE(id.empty());
    auto post = [&](const std::string& target, size_t length, const std::string& from = "") {
        platform::socket s = connectto(port, from);
        s.sendall("POST /" + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(length) +
                      "\r\n\r\n",
                  2000);
        return s;
    };
    size_t before = residentbytes();
    // Without an upload of a live session, a large body is refused before it is taken.
    std::string upload = "upload.cgi?sessionid=" + id + "&w=fileupload_f";
    const std::pair<std::string, std::string> refused[] = {
        {"index.cgi?sessionid=" + id, ""},
        {"upload.cgi?sessionid=gone_1&w=fileupload_f", ""},
        {upload, "127.0.0.2"},  // another client's session
    };
    for (const auto& [target, from] : refused) {
        platform::socket s = post(target, 10 * 1024 * 1024, from);
        EXPECT_EQ(readall(s).rfind("HTTP/1.0 413 ", 0), 0u) << target;
    }
    for (int i = 0; i < 8; ++i) {
        platform::socket s = post("index.cgi", 60 * 1024 * 1024, "127.0.0.3");
        s.sendall(std::string(1024 * 1024, 'x'), 2000);
        EXPECT_EQ(readall(s).rfind("HTTP/1.0 413 ", 0), 0u);
    }
    EXPECT_LT(residentbytes(), before + 16 * 1024 * 1024);

    // Uploads share one budget: past it new large bodies get 503 and others keep working.
    const size_t ten = 10 * 1024 * 1024;
    // The page script posts the file's bytes to index.cgi, forms post to upload.cgi.
    platform::socket a = post("index.cgi?sessionid=" + id + "&w=fileupload_f&fn=a.bin", ten), b = post(upload, ten);
    a.sendall(std::string(1024 * 1024, 'a'), 2000);
    b.sendall(std::string(1024 * 1024, 'b'), 2000);
    EXPECT_TRUE(waitfor([&] { return !closedwithin(a, 0) && !closedwithin(b, 0); }));
    platform::socket c = post(upload, ten);
    EXPECT_EQ(readall(c).rfind("HTTP/1.0 503 ", 0), 0u);
    EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos);
    std::string rest(ten - 1024 * 1024, 'a');
    ASSERT_TRUE(a.sendall(rest, 10000));
    EXPECT_EQ(readreply(a).rfind("HTTP/1.1 200 OK", 0), 0u);  // an HTTP/1.1 client: kept
    // The finished upload gave its share back.
    platform::socket d = post(upload, ten);
    ASSERT_TRUE(d.sendall(std::string(ten, 'd'), 10000));
    EXPECT_EQ(readreply(d).rfind("HTTP/1.1 200 OK", 0), 0u);
}

TEST_F(guardtest, slowclientsmeettheirdeadlines) {
    webserverlimits limits;
    limits.headms = 300;
    limits.bodyms = 300;
    limits.sendms = 500;
    limits.idlems = 600;
    start(limits);
    std::ofstream(dir / "data" / "big.txt") << std::string(48 * 1024 * 1024, 'z');

    platform::socket head = connectto(port, "127.0.0.2");
    head.sendall("G", 1000);
    platform::socket trickle = connectto(port, "127.0.0.2");
    trickle.sendall("GET /index.cgi HTTP/1.1\r\n", 1000);
    platform::socket bodyless = connectto(port, "127.0.0.2");
    bodyless.sendall("POST /index.cgi HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789", 1000);
    platform::socket silent = connectto(port, "127.0.0.2");
    platform::socket reader = connectto(port);
    reader.sendall("GET /big.txt HTTP/1.1\r\nHost: localhost\r\n\r\n", 1000);

    // While the slow ones wait, others are answered.
    EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos);
    // A trickle that keeps sending does not stretch the head's deadline.
    for (int i = 0; i < 10 && !closedwithin(trickle, 100); ++i) trickle.sendall("X-A: b\r\n", 100);
    for (platform::socket* s : {&head, &trickle, &bodyless, &silent}) EXPECT_TRUE(closedwithin(*s, 10000));
    // A reader that never reads is let go too.
    EXPECT_TRUE(waitfor([&] { return server.connectioncount() == 0; }));
}

TEST_F(guardtest, malformedlengthsareansweredandclosed) {
    start();
    const std::pair<const char*, const char*> rows[] = {
        {"Content-Length: -5\r\n", "HTTP/1.0 400 "},
        {"Content-Length: abc\r\n", "HTTP/1.0 400 "},
        {"Content-Length: 5\r\nContent-Length: 5\r\n", "HTTP/1.0 400 "},
        {"Transfer-Encoding: chunked\r\n", "HTTP/1.0 411 "},
        {"Content-Length: 0\r\n", "HTTP/1.1 200 OK"},  // kept; what follows is a request of its own
    };
    for (const auto& [fields, status] : rows) {
        platform::socket s = connectto(port);
        s.sendall(std::string("POST /index.cgi HTTP/1.1\r\nHost: localhost\r\n") + fields + "\r\n5\r\nhello\r\n0\r\n\r\n",
                  1000);
        EXPECT_EQ(readall(s).rfind(status, 0), 0u) << fields;
    }
}

TEST_F(guardtest, oneaddressholdsaboundedshareofconnections) {
    start();
    size_t cap = server.limits().connectionsperaddress;
    std::vector<platform::socket> held;
    for (size_t i = 0; i < cap; ++i) {
        held.push_back(connectto(port, "127.0.0.3"));
        ASSERT_TRUE(held.back().valid());
    }
    EXPECT_TRUE(waitfor([&] { return server.connectioncount() == cap; }));
    platform::socket over = connectto(port, "127.0.0.3");
    EXPECT_TRUE(closedwithin(over, 5000));
    // Other clients are served meanwhile.
    EXPECT_NE(body(get("index.cgi", "127.0.0.4")).find("login please"), std::string::npos);
    EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos);
    // A freed share is taken again.
    held.pop_back();
    EXPECT_TRUE(waitfor([&] { return server.connectioncount() == cap - 1; }));
    EXPECT_NE(body(get("index.cgi", "127.0.0.3")).find("login please"), std::string::npos);
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

// What the program's login page does, with the step of each try shown as its message.
void loginpage(const webevent& e) {
    static constexpr const char* names[] = {"off", "checking", "right", "wrong", "wait", "busy"};
    auto show = [&](loginstate st) {
        e.session->page.settext("loginmessage", std::string("step:") + names[int(st.step)]);
    };
    if (e.code == evpressed && e.name == "weblogin") {
        std::string entered;
        e.session->page.gettext("webpassword", entered);
        show(e.session->startlogin(entered, "secret"));
    } else if (e.code == evtimer && e.name == "loginmessage") {
        loginstate st = e.session->loginprogress();
        if (st.step != loginstep::off) show(st);
    }
}

// The step a reply reports, or "".
std::string stepof(const std::string& reply) {
    size_t at = reply.find("step:");
    if (at == std::string::npos) return {};
    size_t end = reply.find_first_not_of("abcdefghijklmnopqrstuvwxyz", at + 5);
    return reply.substr(at + 5, end - at - 5);
}

TEST_F(guardtest, loginsbackoffandtheirchecksholdupnooneelse) {
    addwebresource("page_homepi.txt", "#lineinput_webpassword,password\n#button_weblogin,Login\n#text_loginmessage,cyclic=200\n");
    // Checks wait at a gate until the test opens it, as a slow hash would keep them.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int running = 0;
    server.login().setcheck([&](std::string_view entered, std::string_view setting) {
        std::unique_lock g(m);
        ++running;
        cv.notify_all();
        cv.wait(g, [&] { return open; });
        return entered == setting;
    });
    webserverlimits limits;
    limits.login.addressbasems = 2000;
    limits.login.addresscapms = 4000;
    limits.login.accountfreefailures = 1000;
    limits.login.checksatonce = 1;
    limits.login.waitingchecks = 2;
    start(limits);
    setwebeventhandler(loginpage);

    auto tryfrom = [&](const std::string& id, const std::string& from, const std::string& password) {
        get("index.cgi?sessionid=" + id + "&w=li_webpassword:" + password, from);
        return stepof(get("index.cgi?sessionid=" + id + "&w=btn_weblogin", from));
    };
    auto outcome = [&](const std::string& id, const std::string& from) {
        std::string step;
        waitfor([&] {
            step = stepof(get("index.cgi?sessionid=" + id + "&w=timer", from));
            return step != "checking" && !step.empty();
        });
        return step;
    };
    // Six clients try at once: one check runs, two wait, the others are told to retry.
    std::vector<std::string> ids, from;
    std::vector<std::string> steps;
    for (int i = 0; i < 6; ++i) {
        from.push_back("127.0.0." + std::to_string(10 + i));
        ids.push_back(session(from.back()));
        ASSERT_FALSE(ids.back().empty());
        steps.push_back(tryfrom(ids.back(), from.back(), i == 1 ? "secret" : "guess"));
        if (i == 0) {
            std::unique_lock g(m);
            ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return running == 1; }));
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"checking", "checking", "checking", "busy", "busy", "busy"}));
    // While the checks are held, every other request is answered: pages, files, timers.
    for (int i = 0; i < 20; ++i) EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos);
    EXPECT_EQ(stepof(get("index.cgi?sessionid=" + ids[3] + "&w=timer", from[3])), "");
    {
        std::lock_guard g(m);
        open = true;
        cv.notify_all();
    }
    EXPECT_EQ(outcome(ids[0], from[0]), "wrong");
    EXPECT_EQ(outcome(ids[1], from[1]), "right");
    EXPECT_EQ(outcome(ids[2], from[2]), "wrong");
    EXPECT_TRUE(server.loggedinclient(from[1]));
    EXPECT_FALSE(server.loggedinclient(from[0]));
    // A failed address waits before its next try is checked, even with the right password;
    // others do not.
    EXPECT_EQ(tryfrom(ids[0], from[0], "secret"), "wait");
    EXPECT_EQ(tryfrom(ids[3], from[3], "guess"), "checking");
    EXPECT_EQ(outcome(ids[3], from[3]), "wrong");
    const uint64_t checked = server.login().stats().checked;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(tryfrom(ids[3], from[3], "guess"), "wait");
    EXPECT_EQ(server.login().stats().checked, checked);
    // Once the wait has passed, the right password gets in.
    EXPECT_TRUE(waitfor([&] { return tryfrom(ids[0], from[0], "secret") == "checking"; }));
    EXPECT_EQ(outcome(ids[0], from[0]), "right");
    EXPECT_TRUE(server.loggedinclient(from[0]));
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

struct eventsfixture : guardtest {
    std::atomic<int> pressed{0};
    void SetUp() override {
        guardtest::SetUp();
        addwebresource("page_home.txt", "#button_go,Go\n#button_boom,Boom\n");
        setwebeventhandler([this](const webevent& e) {
            if (e.code != evpressed) return;
            if (e.name == "boom") throw std::runtime_error("handler fault");
            ++pressed;
        });
    }
};

TEST_F(eventsfixture, eventscomefromthepagesofthisserveronly) {
    start();
    const std::string host = "Host: localhost:" + std::to_string(port) + "\r\n";
    struct row {
        std::string fields;
        bool taken;
    };
    const row rows[] = {
        {"", true},  // no browser fields: an older client
        {"Sec-Fetch-Site: same-origin\r\n", true},
        {"Sec-Fetch-Site: none\r\n", true},  // typed or bookmarked
        {"Origin: http://localhost:" + std::to_string(port) + "\r\n", true},
        {"Sec-Fetch-Site: cross-site\r\n", false},
        {"Sec-Fetch-Site: same-site\r\n", false},  // another port of this host
        {"Origin: http://attacker.example\r\n", false},
        {"Origin: http://localhost:1\r\n", false},
        {"Origin: null\r\n", false},
        {"Sec-Fetch-Site: same-origin\r\nOrigin: http://attacker.example\r\n", false},
    };
    const std::string id = session();
    ASSERT_FALSE(id.empty());
    for (const row& r : rows) {
        const int before = pressed;
        std::string reply = get("index.cgi?sessionid=" + id + "&w=btn_go", "", host + r.fields);
        EXPECT_EQ(pressed - before, r.taken ? 1 : 0) << r.fields;
        EXPECT_EQ(reply.rfind(r.taken ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 403 Forbidden\r\n", 0), 0u) << r.fields << reply;
        // Uploads are events too.
        reply = request(port, "POST /upload.cgi?sessionid=" + id + "&w=fileupload_f HTTP/1.1\r\n" + host + r.fields +
                                  "Content-Length: 1\r\n\r\nx");
        EXPECT_EQ(reply.find(" 403 ") != std::string::npos, !r.taken) << r.fields;
    }
    // A cross-site page loading the program's page gets it (nothing changes by that).
    EXPECT_NE(body(get("index.cgi", "", host + "Sec-Fetch-Site: cross-site\r\n")).find("var sessionid="), std::string::npos);
}

TEST_F(eventsfixture, ahandlerthatthrowsgetsa500andthethreadserveson) {
    start();
    const std::string id = session();
    // More faults than there are request threads: each is answered and every thread lives on.
    for (int i = 0; i < 3 * requestthreadcount; ++i) {
        std::string reply = get("index.cgi?sessionid=" + id + "&w=btn_boom");
        EXPECT_EQ(reply.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << reply;
    }
    // The session carries on, and is not held busy by the faults.
    get("index.cgi?sessionid=" + id + "&w=btn_go");
    EXPECT_EQ(pressed, 1);
    EXPECT_NE(get("index.cgi?sessionid=" + id + "&w=timer").find(" 200 OK"), std::string::npos);
    EXPECT_TRUE(server.withsession(id, [](websession& s) {
        EXPECT_EQ(s.busy, 0);
        EXPECT_EQ(s.requestsinprogress, 0u);
    }));
}

TEST_F(eventsfixture, everyreplyhasastatuslineandlength) {
    start();
    addwebresource("frame.txt", "#object_page\n#button_lang_en,en\n");
    const std::string id = session();
    // The language switch, the reload of a session asked from another address and of a
    // blocked id, a refused event.
    const std::string replies[] = {
        get("index.cgi?sessionid=" + id + "&w=btn_lang_en"),
        get("index.cgi?sessionid=" + session() + "&w=timer", "127.0.0.2"),
        get("index.cgi?sessionid=gone_1&w=timer"),  // the page of a new session; the id is blocked
        get("index.cgi?sessionid=gone_1&w=timer"),
        get("index.cgi?sessionid=" + session() + "&w=btn_go", "", "Host: localhost\r\nSec-Fetch-Site: cross-site\r\n"),
    };
    EXPECT_NE(replies[0].find("23$index.cgi?language=en@"), std::string::npos) << replies[0];
    EXPECT_EQ(body(replies[1]), "reload");
    EXPECT_EQ(body(replies[3]), "reload");
    for (const std::string& r : replies) {
        ASSERT_EQ(r.rfind("HTTP/1.1 ", 0), 0u) << r;
        const std::string head = headof(r);
        size_t at = head.find("\r\nContent-Length: ");
        ASSERT_NE(at, std::string::npos) << r;
        EXPECT_EQ(std::strtoull(head.c_str() + at + 18, nullptr, 10), body(r).size()) << r;
        EXPECT_EQ(head.find("###"), std::string::npos) << r;
    }
}

TEST_F(guardtest, logsofrefusedandslowclientsarerated) {
    testsupport::logcapture cap;
    webserverlimits limits;
    limits.headms = 50;
    limits.clientloglines = 5;
    limits.clientlogwindowms = 500;
    start(limits);
    // Sixty slow clients: each is closed at its deadline, the log tells of a few.
    std::vector<platform::socket> slow;
    for (int i = 0; i < 60; ++i) {
        slow.push_back(connectto(port, "127.0.0." + std::to_string(10 + i % 6)));
        slow.back().sendall("G", 1000);
    }
    for (auto& s : slow) EXPECT_TRUE(closedwithin(s, 10000));
    // Lines told and the counts of those left out, once every window has passed.
    auto tally = [&](const std::string& what) {
        const std::string text = cap.text();
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    auto leftout = [&] {
        const std::string text = cap.text();
        const std::string what = " lines like these left out";
        unsigned long long left = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            left += std::strtoull(text.c_str() + text.rfind(' ', at - 1) + 1, nullptr, 10);
        return left;
    };
    EXPECT_TRUE(waitfor([&] { return tally("head not complete") + leftout() >= 60; }));
    EXPECT_GE(tally("head not complete"), 1u);
    EXPECT_LE(tally("head not complete"), 15u);  // five per window; the sixty fall in one to three
    EXPECT_GE(leftout(), 45u);
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

bool closednow(platform::socket& s) {
    if (!platform::pollone(s, platform::pollread, 0)) return false;
    std::string sink;
    auto r = s.recvsome(sink, 4096);
    return r.status == platform::ioresult::closed || r.status == platform::ioresult::error;
}

// Sockets the server took and kept, once it has looked at every one of them.
size_t kept(webserver& server, std::vector<platform::socket>& sockets, std::vector<bool>& closed) {
    closed.assign(sockets.size(), false);
    for (int round = 0; round < 500; ++round) {
        size_t shut = 0;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (!closed[i]) closed[i] = closednow(sockets[i]);
            shut += closed[i];
        }
        if (shut + server.connectioncount() == sockets.size()) return server.connectioncount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return server.connectioncount();
}

TEST_F(guardtest, remoteclientssharewhatlocalclientsleave) {
    webserverlimits limits;
    limits.connections = 48;
    limits.localconnections = 8;   // remote clients share 40
    limits.connectionsperaddress = 16;
    limits.leastperaddress = 2;
    start(limits);
    // Eight addresses each try to hold twice their share.
    std::vector<platform::socket> flood;
    std::vector<std::string> from;
    for (int a = 0; a < 8; ++a)
        for (int i = 0; i < 32; ++i) {
            from.push_back("127.0.0." + std::to_string(20 + a));
            flood.push_back(connectto(port, from.back()));
            ASSERT_TRUE(flood.back().valid());
        }
    std::vector<bool> closed;
    const size_t held = kept(server, flood, closed);
    std::map<std::string, size_t> peraddress;
    for (size_t i = 0; i < flood.size(); ++i)
        if (!closed[i]) ++peraddress[from[i]];
    EXPECT_LE(held, 40u);
    EXPECT_GE(held, 30u);
    // The first addresses could not take it all (three would at their full share): the
    // shares shrank as the room went.
    EXPECT_GE(peraddress.size(), 6u);
    for (const auto& [address, n] : peraddress) EXPECT_LE(n, 16u) << address;
    EXPECT_LT(peraddress.rbegin()->second, 16u);
    // A newcomer finds the remote share full, while the local client holds its share and is
    // answered through all of it.
    platform::socket late = connectto(port, "127.0.0.40");
    EXPECT_TRUE(closedwithin(late, 5000));
    std::vector<platform::socket> local;
    for (int i = 0; i < 7; ++i) local.push_back(connectto(port));
    for (int i = 0; i < 20; ++i) EXPECT_NE(body(get("index.cgi")).find("hello"), std::string::npos) << i;
    for (auto& s : local) EXPECT_FALSE(closednow(s));
}

TEST_F(guardtest, sessionsbeforetheloginhaveacapandashortlife) {
    webserverlimits limits;
    limits.prologinsessions = 30;
    limits.prologinidlems = 300;
    start(limits);
    const std::string mine = session();
    const std::string member = session("127.0.0.2");
    ASSERT_TRUE(server.withsession(member, [](websession& s) { s.loggedin = true; }));
    // A hundred sessions from five addresses: the cap holds, the local and logged-in ones stay.
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(session("127.0.0." + std::to_string(30 + i % 5)).empty());
    EXPECT_LE(server.sessioncount(), 30u + 2u);
    EXPECT_GE(server.sessioncount(), 30u);
    EXPECT_TRUE(server.withsession(mine, [](websession&) {}));
    EXPECT_TRUE(server.withsession(member, [](websession&) {}));
    // Idle ones before their login go after their short life; the others live on.
    EXPECT_TRUE(waitfor([&] {
        server.sweepsessions();
        return server.sessioncount() == 2;
    }));
    EXPECT_TRUE(server.withsession(mine, [](websession&) {}));
    EXPECT_TRUE(server.withsession(member, [](websession&) {}));
}

}  // namespace
}  // namespace velt
