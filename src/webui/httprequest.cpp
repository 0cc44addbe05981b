#include "webui/httprequest.h"
#include "foundation/hostport.h"
#include "foundation/text.h"
#include "foundation/textlines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velt {

namespace {

constexpr size_t headervaluemax = 900;
constexpr size_t uploadnamemax = 300;
constexpr size_t uploadpartheadermax = 2000;

char lowerascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A field value as the browser fields were read: up to 10 leading spaces skipped (the
// field's spaces are trimmed already) and at most 900 characters.
std::string fieldvalue(const requesthead& h, std::string_view name, bool& found) {
    const requesthead::field* f = h.find(name);
    found = f != nullptr;
    return found ? std::string(f->value.substr(0, headervaluemax)) : std::string();
}

bool equalnocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerascii(a[i]) != lowerascii(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
}

int numberat(std::string_view s, size_t p) {
    int v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9' && v < 100000000) v = v * 10 + (s[p++] - '0');
    return v;
}

// The decimal number after the first slash at or behind position p.
int numberafterslash(std::string_view s, size_t p) {
    size_t slash = s.find('/', p);
    return slash == std::string_view::npos ? 0 : numberat(s, slash + 1);
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerascii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void trimspaces(std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        s.clear();
        return;
    }
    s.erase(0, b);
    s.erase(s.find_last_not_of(' ') + 1);
}

// Cuts the file out of a multipart body: past the part header, and without the closing
// boundary line and the CR LF before it.
std::string uploadedfile(std::string_view body) {
    size_t start = 0;
    size_t hdr = body.substr(0, uploadpartheadermax).find("\r\n\r\n");
    if (hdr != std::string_view::npos) start = hdr + 4;
    size_t end = body.size();
    int crs = 0;
    while (end > start) {
        --end;
        if (body[end] == '\r' && ++crs == 2) break;
    }
    if (crs < 2) end = start;
    return std::string(body.substr(start, end - start));
}

}  // namespace

std::string urldecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexdigit(text[i + 1]);
            int lo = hexdigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

browserinfo detectbrowser(std::string_view ua) {
    struct rule {
        const char* word;
        int code;
        enum { none, afterslash, safari, msie } version;
    };
    static constexpr rule rules[] = {
        {" Chrome/", browserchrome, rule::afterslash}, {"Safari", browsersafari, rule::safari},
        {"Wget", browserwget, rule::none},             {"MSIE ", browsermsie, rule::msie},
        {"SeaMonkey", browserseamonkey, rule::afterslash}, {"Camino", browsercamino, rule::afterslash},
        {" Navigator/", browsernetscape, rule::none},  {"Firefox", browserfirefox, rule::afterslash},
        {"Opera", browseropera, rule::afterslash},     {"Lynx", browserlynx, rule::afterslash},
        {"Netscape", browsernetscape, rule::afterslash}, {"Mozilla", browsermozilla, rule::none},
        {"NetSurf", browsernetsurf, rule::none},       {"zr4", browserzr4, rule::none},
        {"Java", browserjava, rule::none},
    };
    for (const rule& r : rules) {
        size_t at = ua.find(r.word);
        if (at == std::string_view::npos) continue;
        browserinfo b{r.code, 0};
        switch (r.version) {
        case rule::none: break;
        case rule::afterslash: b.version = numberafterslash(ua, at); break;
        case rule::msie: b.version = numberat(ua, at + 5); break;
        case rule::safari: {
            size_t v = ua.find(" Version/");
            b.version = v == std::string_view::npos ? 0 : numberafterslash(ua, v);
            break;
        }
        }
        return b;
    }
    return {};
}

std::string browserdescription(const browserinfo& b, std::string_view language) {
    const char* fmt = nullptr;
    switch (b.code) {
    case browserchrome: fmt = "Chrome %d %s"; break;
    case browsersafari: fmt = "Safari %d %s"; break;
    case browserwget: return "wget";
    case browsermsie: fmt = "Internet Explorer %d %s"; break;
    case browserseamonkey: fmt = "SeaMonkey %d %s"; break;
    case browsercamino: fmt = "Camino %d %s"; break;
    case browsernetscape: fmt = "Netscape %d %s"; break;
    case browserfirefox: fmt = "Firefox %d %s"; break;
    case browseropera: fmt = "Opera %d %s"; break;
    case browserlynx: fmt = "Lynx %d %s"; break;
    case browsermozilla: return "Mozilla";
    case browsernetsurf: return "NetSurf";
    case browserzr4: return "zr4";
    case browserjava: return "Java";
    default: return "unknown";
    }
    char buf[browserdescriptionwidth + 1];
    std::string lang(language);
    std::snprintf(buf, sizeof buf, fmt, b.version, lang.c_str());
    return buf;
}

std::string httprequest::arg(std::string_view name) const {
    for (const std::string& a : args) {
        if (a.size() > name.size() && startswith(a, name) && a[name.size()] == '=')
            return a.substr(name.size() + 1);
    }
    return {};
}

bool httprequest::hasarg(std::string_view exact) const {
    return std::find(args.begin(), args.end(), exact) != args.end();
}

const requesthead::field* requesthead::find(std::string_view name) const {
    for (const field& f : fields)
        if (equalnocase(f.name, name)) return &f;
    return nullptr;
}

size_t requesthead::count(std::string_view name) const {
    size_t n = 0;
    for (const field& f : fields)
        if (equalnocase(f.name, name)) ++n;
    return n;
}

size_t findheadend(std::string_view raw, size_t from) {
    // A line feed up to two bytes before `from` may end the head with bytes that came later.
    size_t i = from > 2 ? from - 2 : 0;
    while (i < raw.size()) {
        const void* hit = std::memchr(raw.data() + i, '\n', raw.size() - i);
        if (!hit) return std::string_view::npos;
        i = size_t(static_cast<const char*>(hit) - raw.data());
        if (i + 1 < raw.size() && raw[i + 1] == '\n') return i + 2;
        if (i + 2 < raw.size() && raw[i + 2] == '\n') return i + 3;
        ++i;
    }
    return std::string_view::npos;
}

requesthead parsehead(std::string_view head) {
    requesthead h;
    bool first = true;
    for (std::string_view line : textlines(head)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // also a last line's
        if (first) {
            h.requestline = line;
            first = false;
            continue;
        }
        // A field name starts its line and runs up to the colon; folded lines and lines
        // without a name are no fields.
        size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        if (name.find_first_of(" \t") != std::string_view::npos) continue;
        h.fields.push_back({name, trimmed(line.substr(colon + 1))});
    }
    return h;
}

bool loopbackhost(std::string_view host) {
    const std::string h = lowercopy(trimmed(host));
    const std::string name = parsehostport(h, 0).host;  // a text with a bad port stays whole
    return name == "127.0.0.1" || name == "localhost" || (name == "::1" && h.starts_with('['));
}

namespace {

// The announced body length: 0 with status 0 when none is given; 400 for a malformed or
// repeated one, 411 for a transfer coding (chunked bodies are not taken).
int contentlengthof(const requesthead& h, uint64_t& length, bool& given) {
    length = 0;
    given = false;
    if (h.find("Transfer-Encoding")) return 411;
    size_t n = h.count("Content-Length");
    if (n == 0) return 0;
    if (n > 1) return 400;
    std::string_view v = h.find("Content-Length")->value;
    if (v.empty() || v.size() > 18) return 400;
    for (char c : v) {
        if (c < '0' || c > '9') return 400;
        length = length * 10 + uint64_t(c - '0');
    }
    given = true;
    return 0;
}

// The fields the server reads: language, browser, host, origin, whether the client is local
// and whether it keeps its connection. False (and the status set) for a head to refuse.
bool readfields(httprequest& r, const requesthead& h, std::string_view lowline) {
    bool found = false;
    r.language = fieldvalue(h, "Accept-Language", found).substr(0, requestlanguagewidth);
    std::string ua = fieldvalue(h, "User-Agent", found);
    browserinfo b = found ? detectbrowser(ua) : browserinfo{};
    r.browser = b.code;
    r.browserversion = b.version;
    r.browserdescription = browserdescription(b, r.language);

    if (h.count("Host") > 1) {
        r.status = 400;
        return false;
    }
    r.hostheader = lowercopy(fieldvalue(h, "Host", found));
    std::string host = r.hostheader.substr(0, r.hostheader.find(':'));
    size_t lastdot = host.rfind('.');
    if (lastdot != std::string::npos) host.resize(lastdot);
    if (host.find("www.") != std::string::npos) host = host.substr(host.find('.') + 1);
    r.host = host.substr(0, requesthostwidth);
    r.origin = fieldvalue(h, "Origin", found);
    r.fetchsite = lowercopy(fieldvalue(h, "Sec-Fetch-Site", found));
    r.authorization = fieldvalue(h, "Authorization", found);
    r.accept = lowercopy(fieldvalue(h, "Accept", found));
    r.local = r.clientaddress == "127.0.0.1" && loopbackhost(r.hostheader);

    // HTTP/1.1 keeps the connection unless the client asks to close it; 1.0 closes.
    if (endswith(lowline, " http/1.1")) {
        r.keepalive = true;
        for (const auto& f : h.fields)
            if (lowercopy(f.name) == "connection" && lowercopy(f.value).find("close") != std::string::npos) r.keepalive = false;
    }
    return true;
}

// The method, and for a POST its body once all of it is there. False (with the status set for
// a refused one) when the request is not one the server answers.
bool readmethod(httprequest& r, const requesthead& h, std::string_view raw, size_t bodyat, const std::string& firstline,
                std::string_view lowline) {
    bool lengthgiven = false;
    if (int st = contentlengthof(h, r.contentlength, lengthgiven)) {
        r.status = st;
        return false;
    }
    bool http = lowline.find("http/") != std::string::npos;
    if (startswith(lowline, "post ") && http) {
        r.method = httppost;
        if (!lengthgiven) {
            r.status = 411;
            return false;
        }
        if (r.contentlength > maxrequestbodybytes) {
            r.status = 413;
            return false;
        }
        if (r.contentlength <= raw.size() - bodyat) {
            r.complete = true;
            r.body = std::string(raw.substr(bodyat, size_t(r.contentlength)));
        }
        return true;
    }
    if (startswith(lowline, "get ") && http) {
        if (firstline.find("base64,") != std::string::npos) return false;
        r.method = httpget;
        r.complete = true;
        return true;
    }
    return false;
}

// The request line's target: the decoded path goes into r.path; returns the query as sent
// (`hasquery` tells whether there is one).
std::string readtarget(httprequest& r, const std::string& firstline, bool& hasquery) {
    std::string query;
    std::string path = firstline.size() > 4 ? firstline.substr(4) : std::string();
    path.erase(0, path.find_first_not_of(' ') == std::string::npos ? path.size() : path.find_first_not_of(' '));
    size_t lastspace = path.rfind(' ');
    if (lastspace != std::string::npos) path.resize(lastspace);
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (path.size() == 1) path = "default";
    size_t qm = path.find('?');
    hasquery = qm != std::string::npos;
    if (hasquery) {
        query = path.substr(qm + 1);
        path.resize(qm);
    }
    if (!path.empty() && path[0] == '/') {
        size_t p = 1;
        while (p < path.size() && path[p] == ' ') ++p;
        path.erase(0, p);
    }
    r.path = urldecode(path).substr(0, requestpathwidth);
    return query;
}

// An upload's file name ("fn=", sent encoded) is taken whole before the query is decoded and
// split: whatever it holds stays a name. Returns the query without it.
std::string takeuploadname(httprequest& r, const std::string& query) {
    std::string rest;
    size_t p = 0;
    for (;;) {
        size_t amp = query.find('&', p);
        std::string_view piece = std::string_view(query).substr(p, amp == std::string::npos ? std::string::npos : amp - p);
        if (startswith(piece, "fn=") && r.filename.empty()) {
            r.filename = urldecode(piece.substr(3)).substr(0, uploadnamemax);
        } else {
            if (!rest.empty()) rest += '&';
            rest += piece;
        }
        if (amp == std::string::npos) break;
        p = amp + 1;
    }
    return rest;
}

// "upload.cgi": the file's name from its part's head, and the file's bytes as the body.
void takeuploadedfile(httprequest& r) {
    size_t fnat = r.body.find("filename=");
    if (fnat != std::string::npos) {
        std::string name = r.body.substr(fnat + 9, uploadnamemax);
        name.resize(std::min(name.find_first_of("\r\n"), name.size()));
        std::replace(name.begin(), name.end(), '"', ' ');
        trimspaces(name);
        r.filename = name;
    }
    r.body = uploadedfile(r.body);
}

void splitargs(httprequest& r, const std::string& query) {
    std::string decoded = urldecode(query);
    size_t p = 0;
    while (r.args.size() < maxrequestargs) {
        size_t amp = decoded.find('&', p);
        r.args.push_back(decoded.substr(p, amp == std::string::npos ? std::string::npos : amp - p));
        if (amp == std::string::npos) break;
        p = amp + 1;
    }
}

}  // namespace

httprequest parserequest(std::string_view raw, std::string_view clientaddress) {
    httprequest r;
    r.clientaddress = std::string(clientaddress);

    size_t bodyat = findheadend(raw);
    r.headcomplete = bodyat != std::string_view::npos;
    size_t headsize = r.headcomplete ? bodyat : raw.size();
    if (headsize > maxrequestheaderbytes) {
        r.status = 431;
        return r;
    }
    if (r.headcomplete) r.headbytes = bodyat;
    if (raw.size() <= 6) return r;

    // Until the head is complete only the method is told (the connection keeps receiving).
    std::string_view firstview = raw.substr(0, raw.find('\n'));
    std::string firstline(firstview);
    firstline.erase(std::remove(firstline.begin(), firstline.end(), '\r'), firstline.end());
    std::string lowline = lowercopy(firstline);
    if (!r.headcomplete) {
        if (startswith(lowline, "get ")) r.method = httpget;
        else if (startswith(lowline, "post ")) r.method = httppost;
        return r;
    }
    requesthead h = parsehead(raw.substr(0, bodyat));
    if (!readfields(r, h, lowline) || !readmethod(r, h, raw, bodyat, firstline, lowline)) return r;

    bool hasquery = false;
    std::string query = readtarget(r, firstline, hasquery);
    if (hasquery) query = takeuploadname(r, query);
    if (r.complete && r.method == httppost && r.path == "upload.cgi" && hasquery) takeuploadedfile(r);
    if (hasquery) splitargs(r, query);
    return r;
}

}  // namespace velt
