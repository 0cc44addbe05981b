/*
 * Keeps the known connections in memory and mirrors them to a comma-separated text file. load()
 * fills the list once the folder is known; after that, a change to a stored field rewrites the
 * whole file through saveunlocked(), while names and problems change in memory alone. Text fields
 * pass through encodefield() on the way out and decodefield() on the way in, and passwords through
 * the box. Public methods take the one lock and then use the "unlocked" helpers, which expect it
 * to be held already.
 */
#include "devicedata/connections.h"

#include <algorithm>
#include <cstdio>

#include "devicedata/devicefolder.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

const logmodule log_{"data"};

// Counts bytes. Stored values and search keys are cut to the same length, so an overlong URL still
// finds the record made from it.
std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

constexpr std::string_view escapedprefix = "esc1_";

bool plainbyte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A field as it is when the file's splitting and trimming keep it whole, else escaped.
std::string encodefield(const std::string& s) {
    // A text that already begins with the prefix is escaped too, otherwise decodefield() would
    // strip a prefix that belongs to the text: "esc1_x" is stored as "esc1_esc1_x" and comes back
    // whole.
    const bool plain = s.rfind(escapedprefix, 0) != 0 && (s.empty() || (s.front() != ' ' && s.back() != ' ')) &&
                       std::none_of(s.begin(), s.end(), [](char c) {
                           // Without the cast a signed char above 0x7F would be negative and count
                           // as a control character. As it is, UTF-8 bytes alone do not force
                           // escaping.
                           const auto u = static_cast<unsigned char>(c);
                           return u < 0x20 || u == 0x7f || c == ',' || c == '%';
                       });
    if (plain) return s;
    static constexpr char hex[] = "0123456789ABCDEF";
    // "a,b" becomes "esc1_a%2Cb": the comma is 0x2C, so its high half gives '2' and its low half
    // 'C'.
    std::string out(escapedprefix);
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (plainbyte(u)) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string decodefield(const std::string& f) {
    // A field without the prefix is returned untouched, so a '%' in it has no special meaning.
    if (f.rfind(escapedprefix, 0) != 0) return f;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = escapedprefix.size(); i < f.size(); ++i) {
        // Both digits must exist and be hexadecimal, otherwise the '%' is kept as a plain
        // character: "esc1_a%2C" gives "a," but "esc1_a%2" gives "a%2".
        if (f[i] == '%' && i + 2 < f.size() && nibble(f[i + 1]) >= 0 && nibble(f[i + 2]) >= 0) {
            out += static_cast<char>(nibble(f[i + 1]) * 16 + nibble(f[i + 2]));
            i += 2;
        } else {
            out += f[i];
        }
    }
    return out;
}

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Empty when no name could be read; the callers then leave the record's present name alone.
std::string devicenameof(const std::string& appdatadir, const std::string& serial) {
    const auto data = readdevicenamefile(devicefolderpath(appdatadir, serial));
    return data ? cut(*data, maxconnectionfieldchars) : std::string();
}

}  // namespace

std::string encodeconnectionfield(const std::string& text) { return encodefield(text); }
std::string decodeconnectionfield(const std::string& field) { return decodefield(field); }

connectionlist& connections() {
    // Built on the first call; the language makes that first construction safe between threads.
    static connectionlist list;
    return list;
}

void connectionlist::load(const std::string& appdatadir) {
    std::lock_guard g(lock_);
    appdatadir_ = appdatadir;
    // A repeated load starts afresh, which also drops the problems held in memory.
    records_.clear();
    const std::string keyfile = appdatadir + "/" + passwordkeyfile;
    // The key has to be opened before the lines are read, because unsealing the passwords below
    // depends on it.
    if (!box_.open(keyfile) && box_.keyunreadable())
        statusmessages().add("|Fehler: Schlüssel der gespeicherten Passwörter nicht lesbar| %s",
                             htmlescape(keyfile).c_str());
    const std::string file = appdatadir + "/connections";
    if (!fileexists(file)) return;
    platform::makeowneronly(file);
    const auto data = loadfile(file);
    if (!data) return;
    for (std::string_view view : textlines(*data)) {
        std::string line(view);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Split before decoding: an escaped comma is still "%2C" here and cannot be taken for a
        // separator.
        const std::vector<std::string_view> fields = splitfields(line);
        // Copied into strings because strtoul() below needs a terminating zero, which a view does
        // not promise.
        const std::vector<std::string> f(fields.begin(), fields.end());
        if (f.empty() || f[0].empty()) continue;
        const std::string url = cut(decodefield(f[0]), maxurlchars);
        // A second line with the same URL updates the first record instead of adding another;
        // fields that a short line lacks keep their earlier values. The pointer is used within
        // this round only, since emplace_back() may move the records.
        connectionrecord* r = findunlocked(url);
        if (!r) {
            r = &records_.emplace_back();
            r->url = url;
        }
        if (f.size() > 1) r->user = cut(decodefield(f[1]), maxconnectionfieldchars);
        if (f.size() > 2) {
            // Without an open key a protected password reads as empty in memory, while its stored
            // field is kept for the next save.
            const bool locked = passwordbox::isprotected(f[2]) && !box_.isopen();
            r->password = locked ? std::string() : cut(box_.unseal(f[2]), maxconnectionfieldchars);
            r->storedpassword = passwordbox::isprotected(f[2]) ? f[2] : std::string();
        }
        if (f.size() > 3) r->added = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
        if (f.size() > 4) r->serial = cut(decodefield(f[4]), maxconnectionfieldchars);
        if (!r->serial.empty()) {
            // The file has no column for the device name; it is read from the device's folder by
            // serial.
            std::string name = devicenameof(appdatadir, r->serial);
            if (!name.empty()) r->devicename = name;
        }
    }
}

// The caller holds the lock, and the pointer is good only until records_ grows or shrinks.
connectionrecord* connectionlist::findunlocked(const std::string& url) {
    for (connectionrecord& r : records_)
        if (r.url == url) return &r;
    return nullptr;
}

void connectionlist::saveunlocked() {
    // Before load() has set the folder, changes stay in memory.
    if (appdatadir_.empty()) return;
    std::string text;
    for (const connectionrecord& r : records_) {
        // Without a key a new password is not stored at all: never in the clear.
        const std::string password = !r.storedpassword.empty() ? r.storedpassword
                                     : r.password.empty()      ? std::string()
                                                               : box_.seal(r.password).value_or("");
        text += encodefield(r.url) + "," + encodefield(r.user) + "," + password + "," + std::to_string(r.added) + "," +
                encodefield(r.serial) + "\n";
    }
    const std::string file = appdatadir_ + "/connections";
    // A failed save is only logged; the list in memory keeps the change, and the next save writes
    // the whole list again.
    if (!saveprivatefile(file, text)) log_("error saving %s", file.c_str());
}

void connectionlist::addorupdate(const std::string& url, const std::string& user, const std::string& password,
                                 uint32_t added) {
    std::lock_guard g(lock_);
    const std::string key = cut(url, maxurlchars);
    connectionrecord* r = findunlocked(key);
    if (!r) {
        r = &records_.emplace_back();
        r->url = key;
    }
    r->user = cut(user, maxconnectionfieldchars);
    r->password = cut(password, maxconnectionfieldchars);
    // Must be cleared, or saveunlocked() would prefer the old protected field and write the former
    // password back.
    r->storedpassword.clear();
    r->added = added;
    saveunlocked();
}

std::optional<credentials> connectionlist::lookup(const std::string& url) {
    std::lock_guard g(lock_);
    const connectionrecord* r = findunlocked(cut(url, maxurlchars));
    if (!r) return std::nullopt;
    // Hands out copies, as the record may change once the lock is released. The password is empty
    // if it could not be unsealed.
    return credentials{r->user, r->password};
}

void connectionlist::setserial(const std::string& url, const std::string& serial) {
    std::lock_guard g(lock_);
    connectionrecord* r = findunlocked(cut(url, maxurlchars));
    // Comes before the early return, so that a connect finding the same serial again still clears
    // the problem. That needs no save, as problems are not in the file.
    if (r) r->problem.clear();
    if (!r || r->serial == serial) return;
    r->serial = cut(serial, maxconnectionfieldchars);
    if (!appdatadir_.empty()) {
        std::string name = devicenameof(appdatadir_, r->serial);
        if (!name.empty()) r->devicename = name;
    }
    saveunlocked();
}

void connectionlist::setcredentialsforserial(const std::string& serial, const std::string& user,
                                             const std::string& password) {
    std::lock_guard g(lock_);
    bool changed = false;
    // Several URLs may lead to the same device, so the loop goes on after a match and the file is
    // written once at the end.
    for (connectionrecord& r : records_) {
        if (r.serial != serial) continue;
        r.user = cut(user, maxconnectionfieldchars);
        r.password = cut(password, maxconnectionfieldchars);
        r.storedpassword.clear();
        changed = true;
    }
    if (changed) saveunlocked();
}

// No save here: the name is not part of the connections file.
void connectionlist::setnameforserial(const std::string& serial, const std::string& name) {
    std::lock_guard g(lock_);
    for (connectionrecord& r : records_)
        if (r.serial == serial) r.devicename = cut(name, maxconnectionfieldchars);
}

bool connectionlist::remove(const std::string& url) {
    std::lock_guard g(lock_);
    const auto it = std::find_if(records_.begin(), records_.end(), [&](const connectionrecord& r) { return r.url == url; });
    // An unknown URL leaves the file unwritten.
    if (it == records_.end()) return false;
    records_.erase(it);
    saveunlocked();
    return true;
}

void connectionlist::setproblem(const std::string& url, const std::string& problem) {
    std::lock_guard g(lock_);
    if (connectionrecord* r = findunlocked(cut(url, maxurlchars))) r->problem = problem;
}

std::vector<listedconnection> connectionlist::listed() {
    std::vector<std::pair<std::string, listedconnection>> lines;  // lower-case key, entry
    {
        // The lock covers only the gathering of copies; sorting works on those without holding up
        // other threads.
        std::lock_guard g(lock_);
        for (const connectionrecord& r : records_) {
            if (r.serial.empty() && r.problem.empty()) continue;
            std::string line = r.serial.empty() ? r.url : r.serial + " \"" + r.devicename + "\": " + r.url;
            // The lower-case text serves only as the sort key, so "b7" comes before "C1"; the
            // entry itself keeps its spelling.
            lines.emplace_back(lower(line), listedconnection{line, r.url, r.problem});
        }
    }
    // Stable, so entries that differ only in letter case stay in the order of their records.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<listedconnection> out;
    out.reserve(lines.size());
    for (auto& l : lines) out.push_back(std::move(l.second));
    return out;
}

std::string connectionlist::listentries() {
    std::string out;
    // listed() takes the lock itself; holding it here as well would lock the same plain mutex
    // twice.
    for (const listedconnection& l : listed()) out += l.entry + (l.problem.empty() ? "" : " - " + l.problem) + "\n";
    return out;
}

std::vector<connectionrecord> connectionlist::records() {
    std::lock_guard g(lock_);
    return records_;
}

}  // namespace velt
