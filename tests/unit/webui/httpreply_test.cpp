/*
 * Checks the exact bytes the webserver answers with: the content type chosen by file name, the
 * header of a file, and whole replies for pages and errors. generateheader returns finished text,
 * while the other replies are built first and turned into bytes by replybytes. Several tests split
 * the result at the first blank line, because head and body have different rules to keep.
 */
#include "webui/httpreply.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(httpreply, contenttypesbyname) {
    struct row {
        const char* name;
        const char* line;
    };
    // The ending counts in either case, and a csv gets a second line that makes the browser offer
    // it as a download.
    const row rows[] = {
        {"a.PNG", "Content-Type: image/png\r\n"},
        {"r.csv", "Content-Type: text/csv\r\nContent-Disposition: attachment;\r\n"},
        {"x.pptx", "Content-Type: application/vnd.openxmlformats-officedocument.presentationml.presentation\r\n"},
        {"p.htm", "Content-Type: text/html; Charset=utf-8\r\n"},
        {"t.txt", "Content-Type: text/plain; charset=utf-8\r\n"},
        {"prog.qvprg", "Content-Type: application/octet-stream\r\n"},
    };
    for (const row& r : rows) EXPECT_EQ(contenttypeline(r.name), r.line) << r.name;
}

TEST(httpreply, headerandnotfoundtexts) {
    std::string h = generateheader("a.png", 1234);
    // Compares the start only and stops at the date, whose value comes from the clock.
    EXPECT_EQ(h.rfind("HTTP/1.0 200 OK\r\nServer: zr4 webserver\r\nContent-Type: image/png\r\n"
                      "Content-Length: 1234\r\nConnection: close\r\nDate: ", 0), 0u);
    EXPECT_NE(h.find("\r\nExpires: "), std::string::npos);
    EXPECT_EQ(h.substr(h.size() - 4), "\r\n\r\n");
    // The length counts the closing line break: 20 characters of text, 5 of the name and 2 for
    // CRLF make 27.
    EXPECT_EQ(replybytes(notfoundreply("x.htm")),
              "HTTP/1.0 404 file not found\r\nContent-Type: text/html\r\nConnection: close\r\n"
              "Content-Length: 27\r\nX-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: frame-ancestors 'self'; object-src 'none'; base-uri 'none'; "
              "form-action 'self'\r\n\r\n404 file not found: x.htm\r\n");
    // The asctime form without its line feed has a fixed width of 24.
    EXPECT_EQ(asctimetext(0).size(), 24u);
}

TEST(httpreply, notfoundshowsthepathasinerttext) {
    std::string r = replybytes(notfoundreply("<script>alert(1)</script>\r\nSet-Cookie: a=\"1\"&b='2'.htm"));
    // The first blank line ends the head, so a line break let through from the path would show up
    // in this cut.
    std::string body = r.substr(r.find("\r\n\r\n") + 4);
    // The line break in the path is dropped, and markup characters, both kinds of quotes and the
    // ampersand become entities.
    EXPECT_EQ(body, "404 file not found: &lt;script&gt;alert(1)&lt;/script&gt;Set-Cookie: a=&quot;1&quot;&amp;b=&#39;2&#39;.htm\r\n");
    EXPECT_EQ(r.substr(0, r.find("\r\n\r\n")).find("Set-Cookie"), std::string::npos);
}

TEST(httpreply, everyreplyforbidssniffingandforeignframes) {
    httpreply extratimer;
    // extratimerhead gives only a head, so the reply around it is put together by hand.
    extratimer.head = extratimerhead();
    std::string with[] = {generateheader("a.htm", 1), replybytes(notfoundreply("x")), replybytes(statusreply(400)),
                          replybytes(statusreply(503)), replybytes(pagereply("")), replybytes(extratimer)};
    for (const std::string& h : with) {
        // Keeps the CRLF of the last header line; without it the search below would miss a field
        // that ends the head.
        std::string head = h.substr(0, h.find("\r\n\r\n") + 2);
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << h;
        EXPECT_NE(head.find("\r\nContent-Security-Policy: frame-ancestors 'self'; object-src 'none'; base-uri 'none'"),
                  std::string::npos)
            << h;
    }
    EXPECT_EQ(replybytes(statusreply(411)).rfind("HTTP/1.0 411 Length Required\r\n", 0), 0u);
}

TEST(httpreply, contentlengthisfilledinpadded) {
    std::string r = replybytes(pagereply("code999@"));
    // Blanks fill the room behind the number, and no placeholder character may be left in the
    // reply.
    EXPECT_NE(r.find("Content-Length: 8                  \r\n"), std::string::npos);
    EXPECT_EQ(r.find("###"), std::string::npos);
}

}  // namespace
}  // namespace velt
