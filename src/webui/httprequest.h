// The request parser of the web server: one call turns the bytes received so far on a
// connection into an httprequest that says whether it is complete, what it asks for and
// with which arguments, or which error status to answer before closing. The head is parsed
// once into views (requesthead); nothing past the head is searched for headers. Pure code,
// no sockets: the server, the tests and the fuzzer feed it the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

constexpr size_t maxrequestargs = 4999;
constexpr size_t maxrequestheaderbytes = 64 * 1024;      // a browser never sends more
constexpr size_t maxrequestbodybytes = 64 * 1024 * 1024;  // uploads of a live session
constexpr size_t maxsmallbodybytes = 64 * 1024;           // every other POST
constexpr size_t requestlanguagewidth = 19;
constexpr size_t requestpathwidth = 299;
constexpr size_t requesthostwidth = 199;
constexpr size_t browserdescriptionwidth = 99;

enum httpmethodcode { httpnone = 0, httpget = 1, httppost = 2 };

// Browser codes from the User-Agent header.
enum browsercode {
    browserunknown = 0,
    browserfirefox = 1,
    browsermsie = 2,
    browsersafari = 3,
    browseropera = 4,
    browserlynx = 5,
    browsernetscape = 6,
    browserseamonkey = 7,
    browsercamino = 8,
    browserwget = 9,
    browsermozilla = 10,
    browsernetsurf = 11,
    browserchrome = 12,
    browserzr4 = 13,
    browserjava = 14,
};

// The head of a request as views into the received bytes (valid while they are).
struct requesthead {
    std::string_view requestline;  // without CR LF
    struct field {
        std::string_view name, value;  // value without the spaces around it
    };
    std::vector<field> fields;

    // The first field of that name (ASCII case ignored), or nothing.
    const field* find(std::string_view name) const;
    size_t count(std::string_view name) const;
};

// Offset of the byte after the empty line that ends the head, or npos. An "empty" line is
// LF LF or LF, any one byte, LF (the byte is normally the CR of CR LF). The bytes before
// `from` were scanned already: a caller that feeds a growing buffer passes the size it had
// at its last call, so every byte is looked at a bounded number of times.
size_t findheadend(std::string_view raw, size_t from = 0);
// Splits a complete head (up to its end offset) into the request line and fields.
requesthead parsehead(std::string_view head);

struct httprequest {
    int method = httpnone;
    int browser = browserunknown;
    int browserversion = 0;
    std::string language;
    std::string browserdescription;
    bool complete = false;
    // An error status (400, 411, 413, 431) to answer before closing; 0 when there is none.
    int status = 0;
    bool headcomplete = false;
    size_t headbytes = 0;        // the head's length once complete
    uint64_t contentlength = 0;  // announced body length (POST)
    std::string path;  // URL-decoded, without leading "/" and query
    std::string host;  // as the log shows it: without port, last label and "www."
    std::string hostheader;  // the Host field as sent, lower case
    std::string origin;      // the Origin field as sent
    std::string fetchsite;   // the Sec-Fetch-Site field, lower case
    std::string authorization;  // the Authorization field as sent
    std::string accept;         // the Accept field, lower case
    std::string clientaddress;
    // From 127.0.0.1 and addressed to a loopback host name: a page of this machine's own
    // program. Rebinding pages name their own host and are remote.
    bool local = false;
    // HTTP/1.1 without "Connection: close": the client may send further requests.
    bool keepalive = false;
    std::vector<std::string> args;  // the decoded query split at "&"
    std::string body;               // POST body; for "upload.cgi" the uploaded file's bytes
    std::string filename;           // "upload.cgi": the uploaded file's name

    // The value after "name=" of the first argument that starts with it, or empty.
    std::string arg(std::string_view name) const;
    bool hasarg(std::string_view exact) const;
};

// Parses what has been received. Request line, fields and arguments are filled in as soon
// as the head is complete; `complete` says that the body has arrived too.
httprequest parserequest(std::string_view raw, std::string_view clientaddress);

// Whether a Host field value names this machine's loopback interface ("127.0.0.1",
// "localhost" or "[::1]", each with or without a port).
bool loopbackhost(std::string_view host);

struct browserinfo {
    int code = browserunknown;
    int version = 0;
};
browserinfo detectbrowser(std::string_view useragent);
std::string browserdescription(const browserinfo& b, std::string_view language);

// "%XX" becomes the byte of that hexadecimal value; "+" stays as it is.
std::string urldecode(std::string_view text);

}  // namespace velt
