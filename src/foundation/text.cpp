/*
 * Converts, compares, edits and formats the byte strings the program works with. Texts are UTF-8
 * inside, and win2utf8 and utf8todevice translate to and from the single-byte forms. utf8at is the
 * strict decoder behind isutf8 and utf8todevice; utf8to16 is the tolerant one behind utf8tobytes
 * and safename. HTML has two separate pairs, htmlencode with htmldecode and htmlescape with
 * htmlunescape, which must not be mixed. The printf-style functions share vappend, and no function
 * keeps state between calls.
 */
#include "foundation/text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

const logmodule log_ {"main"};

char lowerc(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Blanks only: trimleadingspaces leaves a leading tab or line end in place, while the whitespace
// trims use iswhite.
bool isspacec(char c) { return c == ' '; }
bool iswhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Latin-1 values of the German letters (and the degree sign) kept by the UTF-8 decoder.
bool isgermanlatin1(unsigned char b) {
    switch (b) {
        case 0xe4: case 0xf6: case 0xfc: case 0xc4: case 0xd6: case 0xdc: case 0xdf: case 0xb0: return true;
        default: return false;
    }
}

}  // namespace

// U+00E4 takes the two-byte branch: 0xc0 | 3 and 0x80 | 0x24 give C3 A4. From 65535 on the result
// is empty, which entitytext rules out before it calls.
std::string codepointtoutf8(uint32_t cp) {
    std::string out;
    if (cp < 128) {
        out += static_cast<char>(cp);
    } else if (cp < 2048) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 65535) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    return out;
}

// Only byte 128 is special; 129 to 255 become the code point of the same number. The euro sign
// grows to three bytes, so the reserved size is an estimate and not a bound.
std::string win2utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 128)
            out += ch;
        else if (b == 128)
            out += codepointtoutf8(0x20ac);
        else
            out += codepointtoutf8(b);
    }
    return out;
}

std::string devicetoutf8(std::string_view bytes) { return win2utf8(bytes); }

namespace {

constexpr uint32_t euro = 0x20ac;
constexpr unsigned char deviceeuro = 0x80;

}  // namespace

// The lead byte sets the length, its payload bits and the least value allowed for that length. E2
// 82 AC gives 0x02, then 0x82, then 0x20AC with length 3. A stray continuation byte matches no
// lead pattern and yields none.
std::optional<std::pair<uint32_t, size_t>> utf8at(std::string_view t, size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) return std::pair<uint32_t, size_t>{b, 1};
    size_t len = 0;
    uint32_t cp = 0, least = 0;
    if ((b & 0xe0) == 0xc0) { len = 2; cp = b & 0x1f; least = 0x80; }
    else if ((b & 0xf0) == 0xe0) { len = 3; cp = b & 0x0f; least = 0x800; }
    else if ((b & 0xf8) == 0xf0) { len = 4; cp = b & 0x07; least = 0x10000; }
    else return std::nullopt;
    if (i + len > t.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(t[i + k]);
        if ((c & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3f);
    }
    // Without `least`, C0 80 would pass as a second spelling of code point 0. Surrogates and
    // values above 0x10ffff are no characters, so they are refused as well.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    return std::pair<uint32_t, size_t>{cp, len};
}

// Steps by whole sequences, so one bad byte makes the text invalid; an empty text is valid.
bool isutf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto at = utf8at(text, i);
        if (!at) return false;
        i += at->second;
    }
    return true;
}

std::string utf8todevice(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto at = utf8at(text, i);
        if (!at) {  // not UTF-8 at all: a byte the caller already had in the device's form
            out += text[i++];
            continue;
        }
        const uint32_t cp = at->first;
        if (cp == euro)
            out += static_cast<char>(deviceeuro);
        else if (cp <= 0xff && cp != deviceeuro)
            out += static_cast<char>(cp);
        else
            out += '?';
        i += at->second;
    }
    return out;
}

// Validity alone decides: the bytes C3 A4 are kept as one UTF-8 letter, while a single E4 is no
// valid sequence and goes through devicetoutf8.
std::string storedtexttoutf8(std::string_view text) {
    return isutf8(text) ? std::string(text) : devicetoutf8(text);
}

std::u16string utf8to16(std::string_view t) {
    std::u16string out;
    out.reserve(t.size());
    size_t i = 0;
    // Reads 0 past the end, so the decoding below may look ahead of a cut sequence; the
    // completeness check then rejects it.
    auto at = [&](size_t k) -> unsigned { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
    while (i < t.size()) {
        unsigned b = at(i);
        uint32_t cp = 0;
        size_t len = 1;
        if ((b & 0x80) == 0) {
            cp = b;
        } else if ((b & 0xe0) == 0xc0) {
            cp = ((b & 0x1f) << 6) | (at(i + 1) & 0x3f);
            len = 2;
        } else if ((b & 0xf0) == 0xe0) {
            cp = ((b & 0x0f) << 12) | ((at(i + 1) & 0x3f) << 6) | (at(i + 2) & 0x3f);
            len = 3;
        } else if ((b & 0xf8) == 0xf0) {
            cp = ((b & 0x07) << 18) | ((at(i + 1) & 0x3f) << 12) | ((at(i + 2) & 0x3f) << 6) | (at(i + 3) & 0x3f);
            len = 4;
        }
        // A sequence needs its continuation bytes; a lone lead byte is taken as one byte.
        bool complete = len == 1;
        if (!complete) {
            complete = i + len <= t.size();
            for (size_t k = 1; complete && k < len; ++k) complete = (at(i + k) & 0xc0) == 0x80;
        }
        if (!complete) {
            cp = 0;
            len = 1;
        }
        // cp 0 from a nonzero byte marks a failed decoding. A lone FC is kept as the letter it is
        // in Latin-1, other such bytes are logged and dropped, and a real zero byte passes through
        // the else branch.
        if (cp == 0 && b != 0) {
            if (isgermanlatin1(static_cast<unsigned char>(b))) {
                out += static_cast<char16_t>(b);
            } else {
                log_("didn't find unicode for UTF8 %x %x %x", b, at(i + 1), at(i + 2));
            }
        } else {
            out += static_cast<char16_t>(cp & 0xffff);
        }
        i += len;
    }
    return out;
}

// Differs from utf8todevice for characters above U+00FF: the euro sign U+20AC keeps only its low
// byte AC here, where utf8todevice gives 80.
std::string utf8tobytes(std::string_view text) { return u16tobytes(utf8to16(text)); }

std::string u16tobytes(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units) out += static_cast<char>(u & 0xff);
    return out;
}

void asciilower(std::string& text) {
    for (char& c : text) c = lowerc(c);
}

std::string lowercopy(std::string_view text) {
    std::string s(text);
    asciilower(s);
    return s;
}

// Null equals nothing, not even another null. The checks must come before strcmp, which needs two
// valid strings.
bool streq(const char* a, const char* b) {
    if (!a) {
        log_("streq with s1=NULL!!!");
        return false;
    }
    if (!b) {
        log_("streq with s2=NULL!!!");
        return false;
    }
    return std::strcmp(a, b) == 0;
}

bool streqbegin(const char* text, const char* prefix) {
    if (!text) {
        log_("fatal: streqbegin: s1=NULL !!!");
        return false;
    }
    if (!prefix) {
        log_("fatal: streqbegin: s2=NULL !!!");
        return false;
    }
    // The length comes from the prefix, so an empty prefix matches every text.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Folds A to Z only; the bytes of an umlaut must match exactly, so "Ä" and "ä" differ.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerc(a[i]) != lowerc(b[i])) return false;
    return true;
}

bool startswith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool endswith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void trimleadingspaces(std::string& s) {
    size_t n = 0;
    while (n < s.size() && isspacec(s[n])) ++n;
    s.erase(0, n);
}

void trimtrailingwhitespace(std::string& s) {
    while (!s.empty() && iswhite(s.back())) s.pop_back();
}

void trimwhitespace(std::string& s) {
    // The end goes first, so a text of nothing but whitespace is already empty when the front is
    // scanned.
    trimtrailingwhitespace(s);
    size_t n = 0;
    while (n < s.size() && iswhite(s[n])) ++n;
    s.erase(0, n);
}

void removelineend(std::string& s) {
    // Two rounds remove two line ends of either kind: "a\r\n\r\n" becomes "a", but "a\n\n\n" keeps
    // one LF.
    for (int round = 0; round < 2; ++round) {
        if (!s.empty() && s.back() == '\n') s.pop_back();
        if (!s.empty() && s.back() == '\r') s.pop_back();
    }
}

size_t str_replace(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern would be found at the same place again and again, and the loop would not
    // end.
    if (from.empty()) return 0;
    size_t count = 0;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        if (count == 0) out.reserve(s.size());
        // The result grows in `out` and s stays unchanged until the swap, so `from` and `to` may
        // be views into s.
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(s, pos, std::string::npos);
    s.swap(out);
    return count;
}

void replacechar(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

void reversetextlines(std::string& s) {
    removelineend(s);
    // Views into s, so s must not change until `out` is complete. "a\n\nb\n" comes out as "b\na",
    // with no LF at the end.
    std::vector<std::string_view> lines;
    for (std::string_view line : textlines(s))
        if (!line.empty()) lines.push_back(line);
    std::string out;
    out.reserve(s.size());
    for (size_t i = lines.size(); i-- > 0;) {
        out.append(lines[i]);
        if (i > 0) out += '\n';
    }
    s.swap(out);
}

void htmldecode(std::string& s) {
    str_replace(s, "&lt;", "<");
    str_replace(s, "&gt;", ">");
    str_replace(s, "&#160;", " ");
    str_replace(s, "&amp;", "&");  // last: "&amp;lt;" is the text "&lt;"
}

// One pass over the input, so the "&" of an entity just written is not encoded again. The text
// "&lt;" is stored as "&amp;lt;" and htmldecode restores it.
void htmlencode(std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) {
        if (c == ' ')
            out += "&#160;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    s.swap(out);
}

// Replaces byte by byte, so the length stays the same: "AB-12/3" becomes "AB_12_3".
std::string serialname(std::string_view serial) {
    std::string out(serial);
    for (char& c : out)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    return out;
}

// Spaces stay as they are, unlike in htmlencode. Each entity written here is one that htmlunescape
// resolves, so the two together give the text back.
std::string htmlescape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '@': out += "&#64;"; break;
            case '$': out += "&#36;"; break;
            case '|': out += "&#124;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// The named entities the program's own texts use.
constexpr std::pair<std::string_view, std::string_view> namedentities[] = {
    {"amp", "&"},    {"lt", "<"},     {"gt", ">"},     {"quot", "\""},  {"apos", "'"},
    {"nbsp", " "},   {"auml", "ä"},   {"ouml", "ö"},   {"uuml", "ü"},   {"Auml", "Ä"},
    {"Ouml", "Ö"},   {"Uuml", "Ü"},   {"szlig", "ß"},  {"deg", "°"},    {"euro", "€"},
};
constexpr size_t longestentity = 8;  // "&#65535;" and the names above fit

// The text of the entity `name` (between "&" and ";"), nothing when it is not one we know.
std::optional<std::string> entitytext(std::string_view name) {
    // A lone "#" falls through to the table of names and finds nothing there. Names are compared
    // with their case, since "auml" and "Auml" are different letters.
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        uint32_t cp = 0;
        for (char c : digits) {
            const int v = hex ? hexval(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (v < 0) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + uint32_t(v);
            // Checked after each digit, so cp is at most 0xffff before the next multiplication and
            // cannot overflow however many digits follow.
            if (cp > 0xffff) return std::nullopt;
        }
        if (cp == 160) return std::string(" ");  // the program writes spaces as &#160;
        if (cp == 0 || cp >= 0xffff) return std::nullopt;  // as far as codepointtoutf8 reaches
        return codepointtoutf8(cp);
    }
    for (const auto& [n, t] : namedentities)
        if (n == name) return std::string(t);
    return std::nullopt;
}

}  // namespace

std::string htmlunescape(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '&') {
            const size_t semi = html.find(';', i + 1);
            // The length limit keeps a plain "&" from pairing with a semicolon far behind it.
            if (semi != std::string_view::npos && semi - i <= longestentity) {
                if (auto t = entitytext(html.substr(i + 1, semi - i - 1))) {
                    // Decoded text goes straight to the output and is not scanned again, so
                    // "&amp;lt;" ends as "&lt;" and not as "<".
                    out += *t;
                    i = semi + 1;
                    continue;
                }
            }
        }
        // For an unknown entity only the "&" is copied here and the scan goes on behind it, so
        // "&&lt;" still gives "&<".
        out += html[i++];
    }
    return out;
}

std::string htmldecoded(std::string_view s) {
    std::string t(s);
    htmldecode(t);
    return t;
}

std::string htmlencoded(std::string_view s) {
    std::string t(s);
    htmlencode(t);
    return t;
}

namespace {
// Formats into a small buffer first and goes to the string directly only when 512 bytes or more
// are needed. The arguments must not point into s, because the resize can move its bytes before
// the second formatting reads them.
void vappend(std::string& s, const char* fmt, va_list ap) {
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets the copy and `ap` stays fresh
    // for a second pass.
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        s.append(small, static_cast<size_t>(n));
        return;
    }
    size_t old = s.size();
    // One byte more for the terminating zero that vsnprintf writes; the last resize takes it off
    // again.
    s.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data() + old, static_cast<size_t>(n) + 1, fmt, ap);
    s.resize(old + static_cast<size_t>(n));
}
}  // namespace

std::string vstrprintf(size_t limit, const char* fmt, va_list ap) {
    std::string s;
    vappend(s, fmt, ap);
    if (s.size() > limit) s.resize(limit);
    return s;
}

void appendf(std::string& s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vappend(s, fmt, ap);
    va_end(ap);
}

std::string strprintf(const char* fmt, ...) {
    std::string s;
    va_list ap;
    va_start(ap, fmt);
    vappend(s, fmt, ap);
    va_end(ap);
    return s;
}

// Works in two steps: spell out bytes, then replace what is not allowed. "Müller 1.txt" becomes
// "Mueller 1.txt" and then "mueller_1.txt" with dots allowed, or "mueller_1_txt" without.
std::string safename(std::string_view text, bool allowdots, bool singlebyte) {
    constexpr size_t spelledlimit = 1000;  // longer texts skip the German spelling step
    std::string in = singlebyte ? std::string(text) : utf8tobytes(text);
    std::string mid;
    // Counts bytes after the conversion. From 1000 on nothing is spelled out, and each byte above
    // 122 ends as a single "_" in the last loop.
    if (in.size() < spelledlimit) {
        mid.reserve(in.size() * 2);
        for (char ch : in) {
            auto b = static_cast<unsigned char>(ch);
            switch (b) {
                case 0xe4: mid += "ae"; break;
                case 0xf6: mid += "oe"; break;
                case 0xfc: mid += "ue"; break;
                case 0xc4: mid += "AE"; break;
                case 0xd6: mid += "OE"; break;
                case 0xdc: mid += "UE"; break;
                case 0xdf: mid += "ss"; break;
                default:
                    // 122 is "z", so "{" (123) already turns into "7b". The digits written here
                    // pass the last loop unchanged.
                    if (b > 122) {
                        char hex[3];
                        std::snprintf(hex, sizeof hex, "%02x", b);
                        mid += hex;
                    } else {
                        mid += ch;
                    }
            }
        }
    } else {
        mid = in;
    }
    for (char& c : mid) {
        bool keep = c == '@' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                    (c >= 'A' && c <= 'Z') || (allowdots && c == '.');
        c = keep ? lowerc(c) : '_';
    }
    return mid;
}

// Moves to the next unit only when the number reaches 10000: 9999 gives "9999b", 10000 gives
// "10k", and 20971520 passes 20480 k and becomes "20M".
std::string sizetext(double x) {
    char buf[64];
    if (x < 1) {
        std::snprintf(buf, sizeof buf, "%.4fb", x);
    } else if (x < 10) {
        std::snprintf(buf, sizeof buf, "%.2fb", x);
    } else if (x < 10000) {
        std::snprintf(buf, sizeof buf, "%ub", static_cast<unsigned>(x));
    } else {
        static const char units[] = {'k', 'M', 'G', 'T'};
        double v = x;
        for (char unit : units) {
            // Adding 512 rounds to the nearest unit, and each step starts from the rounded value
            // of the one before.
            v = static_cast<double>((static_cast<uint64_t>(v) + 512) / 1024);
            if (v < 10000) {
                std::snprintf(buf, sizeof buf, "%u%c", static_cast<unsigned>(v), unit);
                return buf;
            }
        }
        // Reached when even the count in T is 10000 or more; the plain number of bytes is printed
        // then.
        std::snprintf(buf, sizeof buf, "%f", x);
    }
    return buf;
}

std::string durationtext(uint32_t ms) {
    char buf[64];
    if (ms < 1000) {
        std::snprintf(buf, sizeof buf, "%ums", ms);
        return buf;
    }
    // Rounding comes before the choice of format, so 59999 ms shows as "01:00m:s" and not as 60
    // seconds. The sum is 64 bits wide because adding 500 near the top of the range would wrap
    // around.
    uint32_t s = static_cast<uint32_t>((static_cast<uint64_t>(ms) + 500) / 1000);
    if (s < 60)
        std::snprintf(buf, sizeof buf, "%02us", s);
    else if (s < 3600)
        std::snprintf(buf, sizeof buf, "%02u:%02um:s", s / 60, s % 60);
    else if (s < 86400)
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02uh:m:s", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ud %02u:%02u:%02uh:m:s", s / 86400, s / 3600 % 24, s / 60 % 60, s % 60);
    return buf;
}

// The clamp keeps a component inside its own 8 bits, so nothing carries into its neighbour:
// 0x10f080 with 32 added gives 0x30ffa0.
uint32_t brighten(uint32_t colour, int amount) {
    auto comp = [&](int shift) {
        int v = static_cast<int>((colour >> shift) & 0xff) + amount;
        v = std::clamp(v, 0, 255);
        return static_cast<uint32_t>(v) << shift;
    };
    return (colour & 0xff000000u) | comp(16) | comp(8) | comp(0);
}

// `percent` is added to the present brightness, not put in its place. 0x808080 has mean 128, which
// is 50 percent; 20 more makes 70, and brighten adds 20 * 255 / 100 = 51 to give 0xb3b3b3.
uint32_t setbrightness(uint32_t colour, int percent) {
    int r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
    int mean = (r + g + b) / 3;
    int now = mean * 100 / 255;
    int target = std::clamp(now + percent, 0, 100);
    return brighten(colour, (target - now) * 255 / 100);
}

std::vector<std::string_view> splitfields(std::string_view text, char separator, leadingspaces spaces) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (true) {
        const size_t end = text.find(separator, pos);
        std::string_view f = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (spaces == leadingspaces::drop)
            while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
        out.push_back(f);
        // The field is stored before this test, so a text that ends in a separator gives a last
        // empty field.
        if (end == std::string_view::npos) return out;
        pos = end + 1;
    }
}

void numbersfromenv(const char* name, std::initializer_list<uint32_t*> fields) {
    const char* p = std::getenv(name);
    if (!p) return;
    // The default splitting drops leading spaces, which from_chars would not accept.
    const std::vector<std::string_view> numbers = splitfields(p);
    size_t i = 0;
    for (uint32_t* f : fields) {
        // Fewer numbers than fields leave the remaining fields alone; surplus numbers are ignored.
        if (i == numbers.size()) return;
        const std::string_view n = numbers[i++];
        uint32_t v = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
        // Empty, non-numeric or too large entries change nothing: "5,,7" sets the first and third
        // field. Digits followed by other characters still count, so "12x" sets 12.
        if (ec == std::errc() && end != n.data()) *f = v;
    }
}

}  // namespace velt
