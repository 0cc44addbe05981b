#include "devicedata/connections.h"

#include <algorithm>
#include <cstdio>

#include "devicedata/devicefolder.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

const logmodule log_{"data"};

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

std::vector<std::string> splitfields(const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        const size_t comma = line.find(',', pos);
        std::string f = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        f.erase(0, f.find_first_not_of(' ') == std::string::npos ? f.size() : f.find_first_not_of(' '));
        out.push_back(f);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string devicenameof(const std::string& appdatadir, const std::string& serial) {
    const auto data = readdevicenamefile(devicefolderpath(appdatadir, serial));
    return data ? cut(*data, maxconnectionfieldchars) : std::string();
}

}  // namespace

connectionlist& connections() {
    static connectionlist list;
    return list;
}

void connectionlist::load(const std::string& appdatadir) {
    std::lock_guard g(lock_);
    appdatadir_ = appdatadir;
    records_.clear();
    box_.open(appdatadir + "/" + passwordkeyfile);
    const std::string file = appdatadir + "/connections";
    if (!fileexists(file)) return;
    const auto data = loadfile(file);
    if (!data) return;
    for (std::string_view view : textlines(*data)) {
        std::string line(view);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const auto f = splitfields(line);
        if (f.empty() || f[0].empty()) continue;
        connectionrecord* r = findunlocked(cut(f[0], maxurlchars));
        if (!r) {
            r = &records_.emplace_back();
            r->url = cut(f[0], maxurlchars);
        }
        if (f.size() > 1) r->user = cut(f[1], maxconnectionfieldchars);
        if (f.size() > 2) r->password = cut(box_.unseal(f[2]), maxconnectionfieldchars);
        if (f.size() > 3) r->added = static_cast<uint32_t>(std::strtoul(f[3].c_str(), nullptr, 10));
        if (f.size() > 4) r->serial = cut(f[4], maxconnectionfieldchars);
        if (!r->serial.empty()) {
            std::string name = devicenameof(appdatadir, r->serial);
            if (!name.empty()) r->devicename = name;
        }
    }
}

connectionrecord* connectionlist::findunlocked(const std::string& url) {
    for (connectionrecord& r : records_)
        if (r.url == url) return &r;
    return nullptr;
}

void connectionlist::saveunlocked() {
    if (appdatadir_.empty()) return;
    std::string text;
    for (const connectionrecord& r : records_) {
        // Without a key the password is not stored at all: never in the clear.
        const std::string password = r.password.empty() ? std::string() : box_.seal(r.password).value_or("");
        text += r.url + "," + r.user + "," + password + "," + std::to_string(r.added) + "," + r.serial + "\n";
    }
    const std::string file = appdatadir_ + "/connections";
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
    r->added = added;
    saveunlocked();
}

std::optional<credentials> connectionlist::lookup(const std::string& url) {
    std::lock_guard g(lock_);
    const connectionrecord* r = findunlocked(cut(url, maxurlchars));
    if (!r) return std::nullopt;
    return credentials{r->user, r->password};
}

void connectionlist::setserial(const std::string& url, const std::string& serial) {
    std::lock_guard g(lock_);
    connectionrecord* r = findunlocked(cut(url, maxurlchars));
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
    for (connectionrecord& r : records_) {
        if (r.serial != serial) continue;
        r.user = cut(user, maxconnectionfieldchars);
        r.password = cut(password, maxconnectionfieldchars);
        changed = true;
    }
    if (changed) saveunlocked();
}

void connectionlist::setnameforserial(const std::string& serial, const std::string& name) {
    std::lock_guard g(lock_);
    for (connectionrecord& r : records_)
        if (r.serial == serial) r.devicename = cut(name, maxconnectionfieldchars);
}

bool connectionlist::remove(const std::string& url) {
    std::lock_guard g(lock_);
    const auto it = std::find_if(records_.begin(), records_.end(), [&](const connectionrecord& r) { return r.url == url; });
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
        std::lock_guard g(lock_);
        for (const connectionrecord& r : records_) {
            if (r.serial.empty() && r.problem.empty()) continue;
            std::string line = r.serial.empty() ? r.url : r.serial + " \"" + r.devicename + "\": " + r.url;
            lines.emplace_back(lower(line), listedconnection{line, r.url, r.problem});
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<listedconnection> out;
    out.reserve(lines.size());
    for (auto& l : lines) out.push_back(std::move(l.second));
    return out;
}

std::string connectionlist::listentries() {
    std::string out;
    for (const listedconnection& l : listed()) out += l.entry + (l.problem.empty() ? "" : " - " + l.problem) + "\n";
    return out;
}

std::vector<connectionrecord> connectionlist::records() {
    std::lock_guard g(lock_);
    return records_;
}

}  // namespace velt
