/*
 * Builds HTTP replies in two steps: a head is first a list of field kinds and becomes bytes when
 * writehead runs. Length, connection line and dates are therefore settled at sending time, and the
 * functions that prepare heads need not know them. writereply puts the body and a small enough
 * block behind the head and leaves the rest in the reply for its caller.
 */
#include "webui/httpreply.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/log.h"
#include "platform/system.h"
#include "webui/webescape.h"

namespace velt {
namespace {

const logmodule log_{"web "};

constexpr int64_t expiryseconds = 2592000;  // 30 days
// Must equal the number of table rows. Too small does not compile; too large adds rows with an
// empty suffix, which matches any name and would replace the text/html fallback with an empty
// line.
constexpr size_t contenttypecount = 25;

// Folds A to Z in s but not in suffix, so the suffix has to be given in lower case.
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

// line holds complete header lines with their CR LF, because writehead copies it unchanged; the
// .csv row carries two.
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

}  // namespace

// The page script is inline, so scripts are not restricted; frames, plugins and the base
// URL are.
const std::string_view securityheaderlines =
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: frame-ancestors 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'self'\r\n";

// A field beyond maxfields is dropped without notice, so a longer head needs a larger limit.
httphead& httphead::add(headfield kind, std::string_view text) {
    if (count < maxfields) fields[count++] = {kind, text};
    return *this;
}

// A connection can stay open only if the client can tell where the body ends, hence the length
// field, and is told so, hence the connection field. writehead does not check this itself; the
// caller has to before passing keep.
bool httphead::keepable() const {
    bool length = false, connection = false;
    for (size_t i = 0; i < count; ++i) {
        length = length || fields[i].kind == headfield::length || fields[i].kind == headfield::paddedlength;
        connection = connection || fields[i].kind == headfield::connection;
    }
    return status != 0 && length && connection;
}

namespace {

constexpr size_t paddedlengthwidth = 19;

// Fills the buffer from its end, as the lowest digit comes out first. The do loop writes a single
// 0 for n = 0, and 24 characters hold the 20 digits of the largest uint64_t.
void appendnumber(std::string& out, uint64_t n) {
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    out.append(digits + at, sizeof digits - at);
}

// The date texts of this second, made once a second on each thread that writes heads.
struct datetexts {
    // Differs from the current time, so the first call on a thread fills in the texts.
    int64_t second = -1;
    std::string date, expires;
};

// Being per thread, the cache needs no lock. The reference stays good on the calling thread, but a
// later call may change the texts behind it.
const datetexts& datesnow() {
    thread_local datetexts t;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    if (now != t.second) {
        t.second = now;
        t.date = asctimetext(now);
        t.expires = asctimetext(now + expiryseconds);
    }
    return t;
}

}  // namespace

// Appends to out, which may already hold bytes. Status 0 means no head at all, not even the
// closing blank line. keep selects both the protocol version and the connection line, so the two
// agree.
void writehead(const httphead& head, uint64_t length, bool keep, std::string& out) {
    if (head.status == 0) return;
    out += keep ? "HTTP/1.1 " : "HTTP/1.0 ";
    appendnumber(out, uint64_t(head.status));
    out += ' ';
    out += head.reason;
    out += "\r\n";
    for (size_t i = 0; i < head.count; ++i) {
        const httphead::field& f = head.fields[i];
        switch (f.kind) {
        case headfield::lines: out += f.text; break;
        case headfield::length:
        case headfield::paddedlength: {
            out += "Content-Length: ";
            // Marks where the digits start, so that the padding counts them and not what out held
            // before.
            const size_t at = out.size();
            appendnumber(out, length);
            // A length of 1234 gets 15 blanks after its 4 digits, so the line keeps its size
            // whatever the body's length, up to 19 digits.
            if (f.kind == headfield::paddedlength && out.size() - at < paddedlengthwidth)
                out.append(paddedlengthwidth - (out.size() - at), ' ');
            out += "\r\n";
            break;
        }
        case headfield::connection: out += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n"; break;
        case headfield::date:
        case headfield::expires: {
            const datetexts& t = datesnow();
            out += f.kind == headfield::date ? "Date: " : "Expires: ";
            out += f.kind == headfield::date ? t.date : t.expires;
            out += "\r\n";
            break;
        }
        }
    }
    // Added as they are, so ownedlines must end in CR LF or be empty; the blank line after them
    // ends the head.
    out += head.ownedlines;
    out += "\r\n";
}

void writereply(httpreply& reply, bool keep, size_t joinblock, std::string& out) {
    // The length is taken while body and block are still in the reply; both may be emptied below.
    writehead(reply.head, reply.bodylength(), keep, out);
    out += reply.body;
    reply.body.clear();
    // A block of up to joinblock bytes goes out with the head and is then released, so it is not
    // sent twice. A larger block, or a reply with a source, stays for the caller to send after
    // out.
    if (!reply.source && !reply.block().empty() && reply.block().size() <= joinblock) {
        out += reply.block();
        reply.ownedblock.reset();
        reply.staticblock = {};
    }
}

// SIZE_MAX joins a block of any size. A source is not read here, so such a reply yields just its
// head and body.
std::string replybytes(httpreply reply, bool keep) {
    std::string out;
    writereply(reply, keep, SIZE_MAX, out);
    return out;
}

// Photo.JPG gives image/jpeg, and a name without a listed suffix, such as index.cgi, counts as
// HTML.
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
    // The day of the month is padded with a blank, not a zero: "Thu Mar  5 08:01:02 2026".
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

httphead filehead(std::string_view name) {
    httphead h(200, "OK");
    h.add(headfield::lines, "Server: zr4 webserver\r\n")
        .add(headfield::lines, contenttypeline(name))
        .add(headfield::length)
        .add(headfield::connection)
        .add(headfield::date)
        .add(headfield::expires)
        .add(headfield::lines, securityheaderlines);
    return h;
}

// Passing false for keep gives an HTTP/1.0 head that announces the close.
std::string generateheader(std::string_view name, uint64_t length) {
    std::string h;
    writehead(filehead(name), length, false, h);
    return h;
}

httpreply notfoundreply(std::string_view path) {
    // The path is the requester's text: escaped for the page, and on one line in the log.
    std::string p = replytext(path);
    log_("404 file not found: %s", p.c_str());
    httpreply r;
    r.head = httphead(404, "file not found");
    r.head.add(headfield::lines, "Content-Type: text/html\r\n")
        .add(headfield::connection)
        .add(headfield::length)
        .add(headfield::lines, securityheaderlines);
    r.body = "404 file not found: " + p + "\r\n";
    return r;
}

// The head has both a length and a connection field, so keepable holds for a nonzero code and an
// error reply need not end the connection.
httpreply statusreply(int code) {
    static constexpr struct {
        int code;
        std::string_view text;
    } reasons[] = {
        {400, "Bad Request"},     {401, "Unauthorized"},             {403, "Forbidden"},
        {404, "Not Found"},       {405, "Method Not Allowed"},       {406, "Not Acceptable"},
        {408, "Request Timeout"}, {429, "Too Many Requests"},
        {411, "Length Required"}, {413, "Payload Too Large"},        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"}, {503, "Service Unavailable"},
    };
    // Stays for a code not in the table: 418 gives the body "418 Error".
    std::string_view reason = "Error";
    for (const auto& e : reasons)
        if (e.code == code) reason = e.text;
    httpreply r;
    r.head = httphead(code, reason);
    r.head.add(headfield::lines, "Content-Type: text/plain; charset=utf-8\r\n")
        .add(headfield::connection)
        .add(headfield::length)
        .add(headfield::lines, securityheaderlines);
    r.body = std::to_string(code) + " " + std::string(reason) + "\r\n";
    return r;
}

namespace {

// Unlike filehead it sends no date or expiry line, and it pads the length.
httphead sessionhead(std::string_view typeline) {
    httphead h(200, "OK");
    h.add(headfield::lines, "Server: zr4 webserver\r\n")
        .add(headfield::lines, typeline)
        .add(headfield::paddedlength)
        .add(headfield::connection)
        .add(headfield::lines, securityheaderlines);
    return h;
}

}  // namespace

httphead pagehead() { return sessionhead("Content-Type: text/html; Charset=UTF-8\r\n"); }

httphead extratimerhead() { return sessionhead("Content-Type: text/html; Charset=utf-8\r\n"); }

// The body's length is not stored here; writereply works it out when the reply is sent.
httpreply pagereply(std::string body) {
    httpreply r;
    r.head = pagehead();
    r.body = std::move(body);
    return r;
}

}  // namespace velt
