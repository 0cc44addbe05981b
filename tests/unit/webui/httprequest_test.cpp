/*
 * Checks how the raw bytes of a request become its method, path, arguments, body, browser and
 * host, and whether it counts as local. Most tests hand parserequest one text and a client
 * address; findheadend and detectbrowser are also called alone. In the framing tests a request is
 * either complete, incomplete with status 0 while more bytes are awaited, or refused with an HTTP
 * status. Header fields come only from the head, and the body is cut by the announced length.
 */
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
    // The query is decoded before it is split, so the encoded ampersand in w=a%26b=c starts a new
    // argument. A plus sign stays a plus sign, and %25 becomes a percent sign.
    EXPECT_EQ(e.args, (std::vector<std::string>{"w=a", "b=c+d%"}));
    EXPECT_FALSE(e.local);
}

TEST(httprequest, rootbecomesdefaultandpathsaredecoded) {
    EXPECT_EQ(parserequest("GET / HTTP/1.1\r\n\r\n", "").path, "default");
    EXPECT_EQ(parserequest("GET /a%20b.png HTTP/1.1\r\n\r\n", "").path, "a b.png");
    // Only the first slash is removed, and decoded dots are not resolved: callers get "../x" and
    // "/etc/passwd" as they stand.
    EXPECT_EQ(parserequest("GET /%2e%2e/x HTTP/1.1\r\n\r\n", "").path, "../x");
    EXPECT_EQ(parserequest("GET //etc/passwd HTTP/1.1\r\n\r\n", "").path, "/etc/passwd");
}

TEST(httprequest, completenessofsplitandpostrequests) {
    struct row {
        const char* raw;
        bool complete;
        int method;
    };
    // Two bare line feeds end a head just as two CRLFs do. A POST is complete once its body
    // reaches the Content-Length, so 3 of 5 bytes are not enough. A method other than GET and
    // POST, such as PUT, gives httpnone.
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
    // Bytes past the announced length do not belong to the body.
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
    // The line break inside the data stays; only the CRLF in front of the closing boundary is cut
    // off.
    EXPECT_EQ(r.body, "\x01\x02\r\nZ");
    EXPECT_EQ(r.filename, "C:\\x\\data.bin");
    EXPECT_EQ(r.arg("w"), "fileupload_f");
    // Just the two arguments of the query: the file name from the form is not added to them.
    EXPECT_EQ(r.args.size(), 2u);
}

TEST(httprequest, headersgivebrowserlanguageandhost) {
    auto r = parserequest(
        "GET / HTTP/1.1\r\nHost: www.example.com:8080\r\nAccept-Language: de-DE,de;q=0.9,en;q=0.8\r\n"
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n\r\n",
        "127.0.0.1");
    // This agent text names Safari as well, so the test for Chrome has to win.
    EXPECT_EQ(r.browser, browserchrome);
    EXPECT_EQ(r.browserversion, 120);
    // The language is cut after 19 characters, which drops the final "=0.8"; the description below
    // uses the shortened form.
    EXPECT_EQ(r.language, "de-DE,de;q=0.9,en;q");
    EXPECT_EQ(r.browserdescription, "Chrome 120 de-DE,de;q=0.9,en;q");
    EXPECT_EQ(r.host, "example");
}

TEST(httprequest, browsertable) {
    struct row {
        const char* ua;
        int code, version;
    };
    // Versions keep only the number before the dot. Safari's comes from "Version/17.1" and not
    // from the number behind its own name, and Wget gets 0 although its text carries one.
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

TEST(httprequest, oversizedheadsandbodiesgetastatus) {
    // The head limit holds whether or not a line feed came.
    std::string open = "GET /x HTTP/1.1\r\nX: " + std::string(maxrequestheaderbytes, 'a');
    // The head has no blank line yet but is already over the limit, so it is refused at once
    // instead of waiting for more.
    EXPECT_EQ(parserequest(open, "").status, 431);
    std::string whole = open + "\r\n\r\n";
    auto w = parserequest(whole, "");
    EXPECT_EQ(w.status, 431);
    EXPECT_FALSE(w.complete);
    std::string atlimit = "GET /x HTTP/1.1\r\nX: ";
    // Taking off 4 leaves room for the closing CRLF pair, so the head is exactly as long as the
    // limit, which is still allowed.
    atlimit += std::string(maxrequestheaderbytes - atlimit.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(atlimit.size(), maxrequestheaderbytes);
    EXPECT_TRUE(parserequest(atlimit, "").complete);
    // The announced length alone decides here; no byte of the body has arrived.
    EXPECT_EQ(parserequest("POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", "").status, 413);
}

TEST(httprequest, bodyframing) {
    struct row {
        const char* fields;
        int status;
        bool complete;
    };
    // The text after the head is "body" in each row, four bytes. A length of 0 is complete at once
    // and 9 waits for more. No length gives 411, and so does Transfer-Encoding, even beside a
    // valid length. A length that is malformed or given twice gives 400, though both copies agree.
    const row rows[] = {
        {"Content-Length: 4\r\n", 0, true},
        {"content-LENGTH:4\r\n", 0, true},
        {"Content-Length: 0\r\n", 0, true},
        {"Content-Length: 9\r\n", 0, false},
        {"", 411, false},
        {"Content-Length: -4\r\n", 400, false},
        {"Content-Length: four\r\n", 400, false},
        {"Content-Length: 4x\r\n", 400, false},
        {"Content-Length:\r\n", 400, false},
        {"Content-Length: 4\r\nContent-Length: 4\r\n", 400, false},
        {"Content-Length: 4, 4\r\n", 400, false},
        {"Transfer-Encoding: chunked\r\n", 411, false},
        {"Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", 411, false},
        {"X-Content-Length: 4\r\n", 411, false},
    };
    for (const row& r : rows) {
        std::string raw = std::string("POST /index.cgi HTTP/1.1\r\nHost: localhost\r\n") + r.fields + "\r\nbody";
        auto q = parserequest(raw, "127.0.0.1");
        EXPECT_EQ(q.status, r.status) << r.fields;
        EXPECT_EQ(q.complete, r.complete) << r.fields;
    }
    // The field rules hold for a GET too: a bad length or a second Host refuses it, although it
    // needs no body.
    EXPECT_EQ(parserequest("GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "").status, 400);
    EXPECT_EQ(parserequest("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "").status, 400);
}

TEST(httprequest, fieldsarenamedatalinestartinanycase) {
    auto r = parserequest(
        "GET / HTTP/1.1\r\nX-Forwarded-Host: evil.example\r\nhost: LocalHost:47234\r\n"
        "x-user-agent: Firefox/99\r\nuser-agent: Chrome/120 Chrome/120\r\n"
        "Referer: http://a/?Accept-Language: xx\r\nACCEPT-LANGUAGE:  de\r\n\r\n",
        "127.0.0.1");
    // Fields count only when their name starts the line, so X-Forwarded-Host does not replace the
    // host. The value is put in lower case and keeps its port.
    EXPECT_EQ(r.hostheader, "localhost:47234");
    EXPECT_TRUE(r.local);
    EXPECT_EQ(r.browser, browserchrome);
    // The "xx" inside the Referer line is passed over, and the blanks before "de" are stripped.
    EXPECT_EQ(r.language, "de");
    // Nothing past the head is a field, however it looks.
    auto p = parserequest("POST /index.cgi HTTP/1.1\r\nContent-Length: 40\r\n\r\n"
                          "Host: localhost\r\nUser-Agent: Chrome/1 \r\n\r\n",
                          "127.0.0.1");
    // The body holds lines that look like fields. They must leave host and browser unset, and
    // without a host the request is not local even from 127.0.0.1.
    ASSERT_TRUE(p.complete);
    EXPECT_EQ(p.hostheader, "");
    EXPECT_FALSE(p.local);
    EXPECT_EQ(p.browser, browserunknown);
}

TEST(httprequest, localmeansloopbackaddressandloopbackhost) {
    struct row {
        const char* client;
        const char* host;  // nullptr: no Host field
        bool local;
    };
    const row rows[] = {
        {"127.0.0.1", "127.0.0.1", true},       {"127.0.0.1", "127.0.0.1:47234", true},
        {"127.0.0.1", "localhost", true},       {"127.0.0.1", "LOCALHOST:8080", true},
        {"127.0.0.1", "[::1]:47234", true},     {"127.0.0.1", "[::1]", true},
        {"127.0.0.1", nullptr, false},          {"127.0.0.1", "", false},
        {"127.0.0.1", "attacker.example", false}, {"127.0.0.1", "localhost.attacker.example", false},
        {"127.0.0.1", "127.0.0.1.nip.io", false}, {"127.0.0.1", "localhost:80x", false},
        {"127.0.0.1", "[::1]x", false},          {"127.0.0.2", "localhost", false},
        {"192.168.1.20", "127.0.0.1", false},
    };
    for (const row& r : rows) {
        std::string raw = "GET / HTTP/1.1\r\n";
        if (r.host) raw += std::string("Host: ") + r.host + "\r\n";
        EXPECT_EQ(parserequest(raw + "\r\n", r.client).local, r.local) << r.client << " " << (r.host ? r.host : "-");
    }
}

TEST(httprequest, headendisfoundthesamewhateverthesplit) {
    const std::string_view raws[] = {
        "GET / HTTP/1.1\r\nHost: a\r\n\r\nrest",
        "GET / HTTP/1.1\n\nrest",
        "GET / HTTP/1.1\r\nA: b\nX\n",
        "GET / HTTP/1.1\r\nA: b\r\n",
    };
    for (std::string_view raw : raws) {
        size_t whole = findheadend(raw);
        for (size_t step = 1; step <= 3; ++step) {
            size_t found = std::string_view::npos, scanned = 0;
            // Feeds ever longer beginnings of the text, as if it came in pieces, until the end of
            // the head is found or the whole text has been seen.
            for (size_t n = step; found == std::string_view::npos && scanned < raw.size(); n += step) {
                std::string_view part = raw.substr(0, std::min(n, raw.size()));
                // The blank line can be split between two pieces: in steps of 1 its bytes come one
                // by one, so the search has to look back a little before the part already scanned.
                found = findheadend(part, scanned);
                scanned = part.size();
            }
            // The last two texts hold no blank line, so there both ways have to end with npos.
            EXPECT_EQ(found, whole) << raw << " in steps of " << step;
        }
    }
}

TEST(httprequest, uploadnamestaysaname) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a&w=btn_quit&x.txt\"\r\n\r\n"
                       "data\r\n--b--\r\n";
    std::string raw = "POST /upload.cgi?sessionid=s&w=fileupload_f HTTP/1.1\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    auto r = parserequest(raw, "127.0.0.1");
    ASSERT_TRUE(r.complete);
    // Joined to the query text, this name would add the arguments w=btn_quit and x.txt; it has to
    // stay one value.
    EXPECT_EQ(r.filename, "a&w=btn_quit&x.txt");
    EXPECT_EQ(r.arg("w"), "fileupload_f");
    EXPECT_FALSE(r.hasarg("x.txt"));
    EXPECT_EQ(r.args.size(), 2u);
    // The page script sends the name in the query, encoded.
    auto q = parserequest("POST /index.cgi?sessionid=s&w=fileupload_f&fn=a%26zr4exit%26w%3Dbtn_x&random=1 HTTP/1.1\r\n"
                          "Content-Length: 4\r\n\r\ndata",
                          "127.0.0.1");
    ASSERT_TRUE(q.complete);
    // Unlike the encoded ampersand in w=a%26b=c, the ones in fn do not split it. The value is
    // decoded as a whole and moved from the arguments to the file name.
    EXPECT_EQ(q.filename, "a&zr4exit&w=btn_x");
    EXPECT_EQ(q.args, (std::vector<std::string>{"sessionid=s", "w=fileupload_f", "random=1"}));
    // Without a multipart form the body is taken as it came.
    EXPECT_EQ(q.body, "data");
}

}  // namespace
}  // namespace velt
