#include "webui/httprequest.h"
#include "webui/webtext.h"

#include <algorithm>
#include <cstdio>

namespace velt {

using webtext::lowered;
using webtext::replaceall;
using webtext::startswith;
namespace {

constexpr size_t headervaluemax = 900;
constexpr size_t headerspacesmax = 10;
constexpr size_t uploadnamemax = 300;
constexpr size_t uploadpartheadermax = 2000;

char lowerascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Value of a header found by its exact name: up to 10 spaces skipped, then up to CR or LF.
std::string headervalue(std::string_view raw, std::string_view name, bool& found) {
    size_t at = raw.find(name);
    found = at != std::string_view::npos;
    if (!found) return {};
    size_t p = at + name.size();
    for (size_t n = 0; n < headerspacesmax && p < raw.size() && raw[p] == ' '; ++n) ++p;
    size_t e = p;
    while (e < raw.size() && e - p < headervaluemax && raw[e] != '\r' && raw[e] != '\n') ++e;
    return std::string(raw.substr(p, e - p));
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

// Offset of the byte after the empty line that ends the headers, or npos. An "empty" line
// is LF LF or LF, any one byte, LF (the byte is normally the CR of CR LF).
size_t headerend(std::string_view raw) {
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\n') continue;
        if (i + 1 < raw.size() && raw[i + 1] == '\n') return i + 2;
        if (i + 2 < raw.size() && raw[i + 2] == '\n') return i + 3;
    }
    return std::string_view::npos;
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

httprequest parserequest(std::string_view raw, std::string_view clientaddress) {
    httprequest r;
    r.clientaddress = std::string(clientaddress);
    r.local = clientaddress == "127.0.0.1";

    size_t lf = raw.find('\n');
    std::string firstline(raw.substr(0, lf));
    firstline.erase(std::remove(firstline.begin(), firstline.end(), '\r'), firstline.end());
    std::string lowline = lowered(firstline);

    bool found = false;
    r.language = headervalue(raw, "Accept-Language:", found).substr(0, requestlanguagewidth);
    std::string ua = headervalue(raw, "User-Agent: ", found);
    browserinfo b = found ? detectbrowser(ua) : browserinfo{};
    r.browser = b.code;
    r.browserversion = b.version;
    r.browserdescription = browserdescription(b, r.language);

    std::string host = headervalue(raw, "Host:", found);
    host = host.substr(0, host.find(':'));
    size_t lastdot = host.rfind('.');
    if (lastdot != std::string::npos) host.resize(lastdot);
    host = lowered(host);
    if (host.find("www.") != std::string::npos) host = host.substr(host.find('.') + 1);
    r.host = host.substr(0, requesthostwidth);

    size_t bodyat = headerend(raw);
    bool headerscomplete = bodyat != std::string_view::npos;
    if (!headerscomplete && raw.size() > maxrequestheaderbytes) r.toolarge = true;
    if (raw.size() <= 6) return r;

    std::string query;
    if (headerscomplete && startswith(lowline, "post ") && lowline.find("http/") != std::string::npos) {
        r.method = httppost;
        if (bodyat > maxrequestheaderbytes) r.toolarge = true;
        long long length = 0;
        size_t p = lf == std::string_view::npos ? raw.size() : lf + 1;
        while (p < bodyat) {
            size_t e = raw.find('\n', p);
            if (e == std::string_view::npos || e >= bodyat) e = bodyat;
            std::string line = lowered(raw.substr(p, e - p));
            size_t cl = line.find("content-length: ");
            if (cl != std::string::npos) {
                size_t colon = line.find(':', cl);
                size_t q = colon + 1;
                while (q < line.size() && line[q] == ' ') ++q;
                length = 0;
                while (q < line.size() && line[q] >= '0' && line[q] <= '9' && length <= (long long)maxrequestbodybytes)
                    length = length * 10 + (line[q++] - '0');
            }
            p = e + 1;
        }
        if (length > (long long)maxrequestbodybytes) r.toolarge = true;
        if (length > 0 && (size_t)length <= raw.size() - bodyat) {
            r.complete = true;
            r.body = std::string(raw.substr(bodyat, size_t(length)));
        }
    } else if (headerscomplete && startswith(lowline, "get ") && lowline.find("http/") != std::string::npos) {
        if (firstline.find("base64,") != std::string::npos) return r;
        r.method = httpget;
        r.complete = true;
    }

    if (!r.complete) {
        if (!headerscomplete) {
            if (startswith(lowline, "get ")) r.method = httpget;
            else if (startswith(lowline, "post ")) r.method = httppost;
        }
        return r;
    }

    // Request line: method, path with query, protocol version.
    std::string path = firstline.size() > 4 ? firstline.substr(4) : std::string();
    path.erase(0, path.find_first_not_of(' ') == std::string::npos ? path.size() : path.find_first_not_of(' '));
    size_t lastspace = path.rfind(' ');
    if (lastspace != std::string::npos) path.resize(lastspace);
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (path.size() == 1) path = "default";
    size_t qm = path.find('?');
    if (qm != std::string::npos) {
        query = path.substr(qm + 1);
        path.resize(qm);
    }
    if (!path.empty() && path[0] == '/') {
        size_t p = 1;
        while (p < path.size() && path[p] == ' ') ++p;
        path.erase(0, p);
    }
    r.path = urldecode(path).substr(0, requestpathwidth);

    if (r.method == httppost && r.path == "upload.cgi" && qm != std::string::npos) {
        size_t fnat = r.body.find("filename=");
        if (fnat != std::string::npos) {
            std::string name = r.body.substr(fnat + 9, uploadnamemax);
            name.resize(std::min(name.find_first_of("\r\n"), name.size()));
            std::replace(name.begin(), name.end(), '"', ' ');
            trimspaces(name);
            query += "&fn=" + name;
        }
        r.body = uploadedfile(r.body);
    }

    if (qm != std::string::npos) {
        std::string decoded = urldecode(query);
        size_t p = 0;
        while (r.args.size() < maxrequestargs) {
            size_t amp = decoded.find('&', p);
            r.args.push_back(decoded.substr(p, amp == std::string::npos ? std::string::npos : amp - p));
            if (amp == std::string::npos) break;
            p = amp + 1;
        }
    }
    return r;
}

}  // namespace velt
