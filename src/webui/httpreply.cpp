#include "webui/httpreply.h"

#include <cstdio>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "platform/system.h"
#include "webui/webescape.h"

namespace velt {
namespace {

const logmodule log_{"web "};

constexpr int64_t expiryseconds = 2592000;  // 30 days
constexpr size_t contenttypecount = 25;

bool endswithnocase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

struct contenttype {
    std::string_view suffix;
    std::string_view line;
};

// First match wins; order matters (".pptx" after ".ppt" never matches ".ppt").
constexpr contenttype contenttypes[contenttypecount] = {
    {".png", "Content-Type: image/png\r\n"},
    {".ico", "Content-Type: image/x-icon\r\n"},
    {".gif", "Content-Type: image/gif\r\n"},
    {".jpg", "Content-Type: image/jpeg\r\n"},
    {".xls", "Content-Type: application/msexcel\r\n"},
    {".ppt", "Content-Type: application/vnd.ms-powerpoint\r\n"},
    {".pps", "Content-Type: application/vnd.ms-powerpoint\r\n"},
    {".pptx", "Content-Type: application/vnd.openxmlformats-officedocument.presentationml.presentation\r\n"},
    {".ods", "Content-Type: application/vnd.oasis.opendocument.spreadsheet\r\n"},
    {".doc", "Content-Type: application/msword\r\n"},
    {".odt", "Content-Type: application/vnd.oasis.opendocument.text\r\n"},
    {".jpeg", "Content-Type: image/jpeg\r\n"},
    {".exe", "Content-Type: application/octet-stream\r\n"},
    {".imp", "Content-Type: application/octet-stream\r\n"},
    {".msi", "Content-Type: application/octet-stream\r\n"},
    {".icr", "Content-Type: application/octet-stream\r\n"},
    {".csv", "Content-Type: text/csv\r\nContent-Disposition: attachment;\r\n"},
    {".zip", "Content-Type: application/zip\r\n"},
    {".pdf", "Content-Type: application/pdf\r\n"},
    {".txt", "Content-Type: text/plain; charset=utf-8\r\n"},
    {".css", "Content-Type: text/css\r\n"},
    {".js", "Content-Type: text/javascript\r\n"},
    {".xml", "Content-Type: application/xhtml+xml\r\n"},
    {".avi", "Content-Type: video/avi\r\n"},
    {".qvprg", "Content-Type: application/octet-stream\r\n"},
};

// The page script is inline, so scripts are not restricted; frames, plugins and the base
// URL are.
#define VELT_SECURITYLINES                                                                   \
    "X-Content-Type-Options: nosniff\r\n"                                                   \
    "Content-Security-Policy: frame-ancestors 'self'; object-src 'none'; base-uri 'none'; " \
    "form-action 'self'\r\n"

}  // namespace

const std::string_view securityheaderlines = VELT_SECURITYLINES;

const std::string_view updatereplyheader =
    "HTTP/1.0 200 OK\r\n"
    "Server: zr4 webserver\r\n"
    "Content-Type: text/html; Charset=UTF-8\r\n"
    "Content-Length: ###contentlength###\r\n"
    "Connection: close\r\n" VELT_SECURITYLINES
    "\r\n";

const std::string_view extratimerheader =
    "HTTP/1.0 200 OK\r\n"
    "Server: zr4 webserver\r\n"
    "Content-Type: text/html; Charset=utf-8\r\n"
    "Content-Length: ###contentlength###\r\n"
    "Connection: close\r\n" VELT_SECURITYLINES
    "\r\n";

std::string_view contenttypeline(std::string_view name) {
    for (const contenttype& t : contenttypes)
        if (endswithnocase(name, t.suffix)) return t.line;
    return "Content-Type: text/html; Charset=utf-8\r\n";
}

std::string asctimetext(int64_t unixseconds) {
    std::tm tm = platform::localtimeof(std::time_t(unixseconds));
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

std::string generateheader(std::string_view name, uint64_t length) {
    int64_t now = int64_t(clocknow().now);
    std::string h = "HTTP/1.0 200 OK\r\nServer: zr4 webserver\r\n";
    h += contenttypeline(name);
    h += "Content-Length: " + std::to_string(length) + "\r\n";
    h += "Connection: close\r\n";
    h += "Date: " + asctimetext(now) + "\r\n";
    h += "Expires: " + asctimetext(now + expiryseconds) + "\r\n";
    h += securityheaderlines;
    h += "\r\n";
    return h;
}

httpreply notfoundreply(std::string_view path) {
    // The path is the requester's text: escaped for the page, and on one line in the log.
    std::string p = replytext(path);
    log_("404 file not found: %s", p.c_str());
    std::string body = "404 file not found: " + p + "\r\n";
    httpreply r;
    r.text = "HTTP/1.0 404 file not found\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n" + std::string(securityheaderlines) + "\r\n" + body;
    return r;
}

httpreply statusreply(int code) {
    static constexpr struct {
        int code;
        std::string_view text;
    } reasons[] = {
        {400, "Bad Request"},     {408, "Request Timeout"},          {411, "Length Required"},
        {413, "Payload Too Large"}, {431, "Request Header Fields Too Large"}, {503, "Service Unavailable"},
    };
    std::string_view reason = "Error";
    for (const auto& e : reasons)
        if (e.code == code) reason = e.text;
    std::string body = std::to_string(code) + " " + std::string(reason) + "\r\n";
    httpreply r;
    r.text = "HTTP/1.0 " + std::to_string(code) + " " + std::string(reason) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n" + std::string(securityheaderlines) + "\r\n" + body;
    return r;
}

void fillcontentlength(std::string& reply) {
    size_t at = reply.find(contentlengthplaceholder);
    if (at == std::string::npos) return;
    size_t bodyat = reply.find("\r\n\r\n", at);
    size_t length = bodyat == std::string::npos ? 0 : reply.size() - (bodyat + 4);
    std::string number = std::to_string(length);
    number.resize(contentlengthplaceholder.size(), ' ');
    reply.replace(at, contentlengthplaceholder.size(), number);
}

}  // namespace velt
