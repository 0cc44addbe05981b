// The request parser of the web server: one call turns the bytes received so far on a
// connection into an httprequest that says whether it is complete, what it asks for and
// with which arguments. Pure code, no sockets: the server and the tests feed it the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

constexpr size_t maxrequestargs = 4999;
constexpr size_t maxrequestheaderbytes = 64 * 1024;      // a browser never sends more
constexpr size_t maxrequestbodybytes = 64 * 1024 * 1024;  // uploads included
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

struct httprequest {
    int method = httpnone;
    int browser = browserunknown;
    int browserversion = 0;
    std::string language;
    std::string browserdescription;
    bool complete = false;
    // The request is over the size bounds: the connection is to be closed unanswered.
    bool toolarge = false;
    std::string path;  // URL-decoded, without leading "/" and query
    std::string host;
    std::string clientaddress;
    bool local = false;
    std::vector<std::string> args;  // the decoded query split at "&"
    std::string body;               // POST body; for "upload.cgi" the uploaded file's bytes

    // The value after "name=" of the first argument that starts with it, or empty.
    std::string arg(std::string_view name) const;
    bool hasarg(std::string_view exact) const;
};

httprequest parserequest(std::string_view raw, std::string_view clientaddress);

struct browserinfo {
    int code = browserunknown;
    int version = 0;
};
browserinfo detectbrowser(std::string_view useragent);
std::string browserdescription(const browserinfo& b, std::string_view language);

// "%XX" becomes the byte of that hexadecimal value; "+" stays as it is.
std::string urldecode(std::string_view text);

}  // namespace velt
