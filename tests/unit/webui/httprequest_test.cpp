#include "webui/httprequest.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(httprequest, getwithqueryisparsedandsplitafterdecoding) {
    auto r = parserequest("GET /index.cgi?sessionid=x&w=timer HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.1");
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.method, httpget);
    EXPECT_EQ(r.path, "index.cgi");
    EXPECT_EQ(r.args, (std::vector<std::string>{"sessionid=x", "w=timer"}));
    EXPECT_TRUE(r.local);

    auto e = parserequest("GET /index.cgi?w=a%26b=c+d%25 HTTP/1.0\r\n\r\n", "10.0.0.1");
    EXPECT_EQ(e.args, (std::vector<std::string>{"w=a", "b=c+d%"}));
    EXPECT_FALSE(e.local);
}

TEST(httprequest, rootbecomesdefaultandpathsaredecoded) {
    EXPECT_EQ(parserequest("GET / HTTP/1.1\r\n\r\n", "").path, "default");
    EXPECT_EQ(parserequest("GET /a%20b.png HTTP/1.1\r\n\r\n", "").path, "a b.png");
    EXPECT_EQ(parserequest("GET /%2e%2e/x HTTP/1.1\r\n\r\n", "").path, "../x");
    EXPECT_EQ(parserequest("GET //etc/passwd HTTP/1.1\r\n\r\n", "").path, "/etc/passwd");
}

TEST(httprequest, completenessofsplitandpostrequests) {
    struct row {
        const char* raw;
        bool complete;
        int method;
    };
    const row rows[] = {
        {"GET /x HTTP/1.1\r\nHost: a\r\n", false, httpget},
        {"GET /x HTTP/1.1\r\nHost: a\r\n\r\n", true, httpget},
        {"GET /x HTTP/1.1\n\n", true, httpget},
        {"POST /index.cgi HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", false, httppost},
        {"POST /index.cgi HTTP/1.1\r\ncontent-length: 5\r\n\r\nabcde", true, httppost},
        {"POST /index.cgi HTTP/1.1\r\n\r\nabcde", false, httppost},
        {"GET /x?data:image/png;base64,AAA HTTP/1.1\r\n\r\n", false, httpnone},
        {"PUT /x HTTP/1.1\r\n\r\n", false, httpnone},
    };
    for (const row& r : rows) {
        auto q = parserequest(r.raw, "127.0.0.1");
        EXPECT_EQ(q.complete, r.complete) << r.raw;
        EXPECT_EQ(q.method, r.method) << r.raw;
    }
    auto p = parserequest("POST /index.cgi?w=x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", "127.0.0.1");
    EXPECT_EQ(p.body, "abc");
}

TEST(httprequest, uploadbodyiscutoutofthemultipartform) {
    std::string body =
        "------b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"C:\\x\\data.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\x01\x02\r\nZ\r\n------b--\r\n";
    std::string raw = "POST /upload.cgi?sessionid=s&w=fileupload_f HTTP/1.1\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    auto r = parserequest(raw, "127.0.0.1");
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.body, "\x01\x02\r\nZ");
    EXPECT_EQ(r.arg("fn"), "C:\\x\\data.bin");
    EXPECT_EQ(r.arg("w"), "fileupload_f");
}

TEST(httprequest, headersgivebrowserlanguageandhost) {
    auto r = parserequest(
        "GET / HTTP/1.1\r\nHost: www.example.com:8080\r\nAccept-Language: de-DE,de;q=0.9,en;q=0.8\r\n"
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n\r\n",
        "127.0.0.1");
    EXPECT_EQ(r.browser, browserchrome);
    EXPECT_EQ(r.browserversion, 120);
    EXPECT_EQ(r.language, "de-DE,de;q=0.9,en;q");
    EXPECT_EQ(r.browserdescription, "Chrome 120 de-DE,de;q=0.9,en;q");
    EXPECT_EQ(r.host, "example");
}

TEST(httprequest, browsertable) {
    struct row {
        const char* ua;
        int code, version;
    };
    const row rows[] = {
        {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", browsermsie, 6},
        {"Mozilla/5.0 (Macintosh) AppleWebKit/605 (KHTML, like Gecko) Version/17.1 Safari/605", browsersafari, 17},
        {"Mozilla/5.0 (X11; rv:120.0) Gecko/20100101 Firefox/120.0", browserfirefox, 120},
        {"Wget/1.21", browserwget, 0},
        {"zr4", browserzr4, 0},
        {"curl/8", browserunknown, 0},
    };
    for (const row& r : rows) {
        auto b = detectbrowser(r.ua);
        EXPECT_EQ(b.code, r.code) << r.ua;
        EXPECT_EQ(b.version, r.version) << r.ua;
    }
}

TEST(httprequest, oversizedheadersarerefused) {
    std::string raw = "GET /x HTTP/1.1\r\nX: " + std::string(maxrequestheaderbytes, 'a');
    EXPECT_TRUE(parserequest(raw, "").toolarge);
    auto p = parserequest("POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "");
    EXPECT_TRUE(p.toolarge);
    EXPECT_FALSE(p.complete);
}

}  // namespace
}  // namespace velt
