/*
 * Looks web resources up by name in two layers: a map filled at run time, guarded by one mutex,
 * and then the embedded file table. Template lookups go two steps further, to the packed archive
 * and to a text file in the program folder. Bytes that are replaced or cleared move to a retired
 * list instead of being freed, because the stored-bytes lookup hands out plain views that hold no
 * ownership.
 */
#include "webui/webresources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "codecs/embeddedfiles.h"
#include "codecs/zfile.h"
#include "webui/webenv.h"

namespace velt {
namespace {

struct registry {
    std::mutex lock;
    // Replaced resources are kept: the file responder may still be sending their bytes.
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files;
    std::vector<std::shared_ptr<const std::string>> retired;
};

registry& reg() {
    static registry r;
    return r;
}

// Returns a shared pointer copied under the lock, so a caller can read the bytes after the lock is
// released even while another thread replaces the entry.
std::shared_ptr<const std::string> registered(std::string_view name) {
    registry& r = reg();
    std::lock_guard g(r.lock);
    auto it = r.files.find(name);
    return it == r.files.end() ? nullptr : it->second;
}

}  // namespace

void addwebresource(std::string_view name, std::string bytes) {
    registry& r = reg();
    std::lock_guard g(r.lock);
    auto& slot = r.files[std::string(name)];
    // A new name gets an empty slot from the map, so there is nothing to retire on its first
    // registration.
    if (slot) r.retired.push_back(slot);
    slot = std::make_shared<const std::string>(std::move(bytes));
}

bool addwebresourcefolder(const std::string& folder) {
    auto files = findwebfiles(folder, "", "");
    // No files is a failure only when the folder itself is not found either; an existing empty
    // folder gives true and registers nothing.
    if (files.empty() && !webfileexists(folder)) return false;
    for (const std::string& path : files) {
        auto bytes = loadwebfile(path);
        // The key is the text after the last slash: "tpl/menu.txt" is registered as "menu.txt". A
        // path without a slash is used whole, since npos + 1 wraps to 0. Files that fail to load
        // are skipped.
        if (bytes) addwebresource(path.substr(path.rfind('/') + 1), std::move(*bytes));
    }
    return true;
}

void clearwebresources() {
    registry& r = reg();
    std::lock_guard g(r.lock);
    for (auto& [name, bytes] : r.files) r.retired.push_back(bytes);
    r.files.clear();
}

std::optional<std::string> webtextresource(std::string_view name) {
    if (auto b = registered(name)) return *b;
    return embedded::loadtextfile(name);
}

std::optional<std::string_view> webstoredresource(std::string_view name) {
    if (auto b = registered(name)) return std::string_view(*b);  // kept alive by the registry
    int i = embeddedindex(name);
    if (i < 0) return std::nullopt;
    const embeddedfile& f = embeddedfiles()[size_t(i)];
    return std::string_view(reinterpret_cast<const char*>(f.data), f.size);
}

bool webresourceexists(std::string_view name) { return registered(name) != nullptr || isembedded(name); }

std::vector<std::string> webresourcenames() {
    std::vector<std::string> names;
    registry& r = reg();
    std::lock_guard g(r.lock);
    for (auto& [name, bytes] : r.files) names.push_back(name);
    // The embedded table holds each name once; a registered file shadows its embedded namesake.
    for (const embeddedfile& f : embeddedfiles())
        if (r.files.find(std::string_view(f.name)) == r.files.end()) names.emplace_back(f.name);
    return names;
}

zfile& webarchive() {
    static zfile z;
    static std::once_flag once;
    // The check runs once per process; an archive that appears after the first call is not opened.
    std::call_once(once, [] {
        std::string path = webbindir() + "/resources.zfile";
        if (webfileexists(path)) z.open(path);
    });
    return z;
}

std::optional<std::string> webtemplate(std::string_view name) {
    // The explicit length 3 keeps the NUL byte in the set of refused characters; without it the
    // literal would end before that byte.
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    if (auto t = webtextresource(name)) return t;
    {
        zfile& z = webarchive();
        auto lock = z.lock();
        if (z.info(name) > 0)
            if (auto data = z.load(name)) return std::string(data->begin(), data->end());
    }
    // The name needs at least one character before ".txt", and the ending is compared with case:
    // "a.txt" is tried, ".txt" and "a.TXT" are not.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") return loadwebfile(webbindir() + "/" + std::string(name));
    return std::nullopt;
}

}  // namespace velt
