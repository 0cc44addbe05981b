#include "webui/webfiles.h"

#include <chrono>
#include <optional>
#include <span>

#include "codecs/pngmem.h"
#include "codecs/zfile.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/filesend.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webescape.h"
#include "webui/webresources.h"

namespace velt {

namespace {

const logmodule log_{"web "};
constexpr int64_t filecacherestns = 2'000'000'000;

// The program's own files in the data folder (and beside the program, should the two be
// one folder): stored passwords and their key, settings, logs, device folders with their raw
// files, updates, crash records, the collection schedules and records. No one is served these.
bool privatefile(std::string_view lowerpath) {
    std::string_view top = lowerpath.substr(0, lowerpath.find_first_of("/\\"));
    static constexpr std::string_view names[] = {"connections", "connections.key", "settings.xml", "tcplog.txt",
                                                 "log", "tmp", "update", "schedules", "collect",
                                                 "apitokens"};
    for (std::string_view n : names)
        if (top == n) return true;
    return startswith(top, "dev_") || startswith(top, "crash") || top.find(".dmp") != std::string_view::npos ||
           startswith(top, "core");
}

bool endsinone(std::string_view lowerpath, std::span<const std::string_view> kinds) {
    for (std::string_view k : kinds)
        if (lowerpath.size() > k.size() && lowerpath.substr(lowerpath.size() - k.size()) == k) return true;
    return false;
}

// What the program's folder serves beside the embedded files: the pictures and templates the
// pages name, at its top level. Nothing else there is for browsers (the program itself,
// build files, whatever else lies beside it).
bool programfolderfile(std::string_view lowerpath) {
    if (lowerpath.find_first_of("/\\") != std::string_view::npos || privatefile(lowerpath)) return false;
    static constexpr std::string_view pictures[] = {".png", ".gif", ".jpg", ".jpeg", ".ico", ".bmp"};
    if (endsinone(lowerpath, pictures)) return true;
    static constexpr std::string_view templates[] = {"frame", "menu", "page_"};
    for (std::string_view t : templates)
        if (startswith(lowerpath, t) && endswith(lowerpath, ".txt")) return true;
    return false;
}

// What pages of the data folder may show: pages, pictures and documents at its top level.
bool pagefile(std::string_view lowerpath) {
    if (lowerpath.find_first_of("/\\") != std::string_view::npos) return false;
    static constexpr std::string_view kinds[] = {".htm", ".html", ".css", ".png", ".gif", ".jpg", ".jpeg", ".ico",
                                                 ".bmp", ".pdf", ".xls", ".xlsx", ".csv", ".txt", ".doc", ".odt",
                                                 ".ods", ".zip"};
    return endsinone(lowerpath, kinds);
}

}  // namespace

namespace {

bool safepath(const std::string& path) {
    return !(path.empty() || path[0] == '/' || path[0] == '\\' || path.find("../") != std::string::npos ||
             path.find("..\\") != std::string::npos || path.find('\0') != std::string::npos || path == "..");
}

httpreply memoryreply(std::string_view name, std::shared_ptr<const std::string> data) {
    httpreply reply;
    reply.head = filehead(name);
    reply.ownedblock = std::move(data);  // shared: stays valid while it is sent
    return reply;
}

// A report kept in memory; those read once are gone afterwards.
std::optional<httpreply> frommemfiles(const std::string& path, const std::string& name) {
    // Report files keep the device serial's capitals in their names.
    auto data = webmemfile(path);
    if (!data) data = webmemfile(name);
    if (!data) return std::nullopt;
    if (name.find("_burnafterreading_") != std::string::npos) {
        deletewebmemfile(path);
        deletewebmemfile(name);
    }
    return memoryreply(name, std::move(data));
}

// A missing picture is a white one, anything else is not found.
httpreply missingfile(const std::string& path, const std::string& name) {
    if (name.find(".png") != std::string::npos) {
        log_("file not found %s, return white 1x1 image", replytext(path).c_str());
        if (auto png = pngmem::white(1, 1))
            return memoryreply(name, std::make_shared<const std::string>(png->begin(), png->end()));
    }
    return notfoundreply(path);
}

}  // namespace

httpreply fileresponder::serve(const httprequest& r, bool devicedata) { return *respond(r, devicedata, false); }

std::optional<httpreply> fileresponder::frommemory(const httprequest& r, bool devicedata) {
    return respond(r, devicedata, true);
}

// The sources in their order: the archive, reports in memory, embedded resources, the program
// and data folders. With `memoryonly`, nothing at the first step that would read a file.
std::optional<httpreply> fileresponder::respond(const httprequest& r, bool devicedata, bool memoryonly) {
    const std::string& path = r.path;
    if (!safepath(path)) return memoryonly ? std::nullopt : std::optional(notfoundreply(path));
    std::string name = lowercopy(path);
    // The archive is read from its file: only an archive that is not there costs nothing.
    if (webarchive().isopen()) {
        if (memoryonly) return std::nullopt;
        if (auto reply = fromarchive(name)) return reply;
    }
    if (devicedata)
        if (auto reply = frommemfiles(path, name)) return reply;
    if (auto stored = webstoredresource(name)) {
        httpreply reply;
        reply.head = filehead(name);
        reply.staticblock = *stored;
        return reply;
    }
    if (!privatefile(name))
        if (auto reply = fromfolders(r, name, memoryonly); reply || memoryonly) return reply;
    if (memoryonly) return std::nullopt;
    return missingfile(path, name);
}

std::optional<httpreply> fileresponder::fromarchive(const std::string& name) {
    zfile& z = webarchive();
    auto lock = z.lock();
    if (z.info(name) == 0) return std::nullopt;
    auto data = z.load(name);
    if (!data) return std::nullopt;
    return memoryreply(name, std::make_shared<const std::string>(data->begin(), data->end()));
}

// A file beside the program, or a page of the data folder for a local client: from the cache
// while its status is unchanged, else read (small ones) or opened to be sent from the handle.
std::optional<httpreply> fileresponder::fromfolders(const httprequest& r, const std::string& name, bool memoryonly) {
    std::string full = webbindir() + "/" + r.path;
    std::optional<platform::filestatus> status;
    if (programfolderfile(name)) status = platform::statfile(full);
    if (!status && r.local && pagefile(name)) {
        full = webappdatadir() + "/" + r.path;
        status = platform::statfile(full);
    }
    if (!status) return std::nullopt;
    if (auto data = incache(full, *status)) return memoryreply(full, std::move(data));
    if (memoryonly) return std::nullopt;
    if (auto data = readsmall(full, *status)) return memoryreply(full, std::move(data));
    // Its length is taken at the open: what is sent is what the head announces.
    if (std::shared_ptr<const platform::sendablefile> source = platform::sendablefile::open(full)) {
        httpreply reply;
        reply.head = filehead(full);
        reply.file = full;
        reply.source = std::move(source);
        return reply;
    }
    return std::nullopt;
}

std::shared_ptr<const std::string> fileresponder::incache(const std::string& path, const platform::filestatus& st) {
    if (st.size > filecachemax) return nullptr;
    std::lock_guard g(lock_);
    auto at = cache_.find(path);
    return at != cache_.end() && at->second.status == st ? at->second.data : nullptr;
}

std::shared_ptr<const std::string> fileresponder::readsmall(const std::string& path, const platform::filestatus& st) {
    if (st.size > filecachemax) return nullptr;
    std::string bytes;
    if (!platform::readfile(path, bytes) || bytes.size() != st.size) return nullptr;  // changing: from disk
    auto data = std::make_shared<const std::string>(std::move(bytes));
    // File times move in coarse steps: a file written within the last moments may change again
    // without a new status, so it is read afresh until it has rested.
    const int64_t nowns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    if (nowns - st.writtenns < filecacherestns) return data;
    std::lock_guard g(lock_);
    auto at = cache_.find(path);
    if (at != cache_.end()) {
        bytes_ -= at->second.data->size();
        cache_.erase(at);
    }
    if (bytes_ + data->size() > filecachebudget) {  // full: start over with the files asked for now
        cache_.clear();
        bytes_ = 0;
    }
    cache_[path] = {st, data};
    bytes_ += data->size();
    return data;
}

}  // namespace velt
