// The file responder: answers a request for a file from the embedded archive, the reports
// kept in memory, the embedded resources, or the program and data folders (never the
// program's private files). Small files of the folders are served from a cache that is checked
// against the file's status on every request; larger ones are opened and sent from the handle.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/fs.h"
#include "webui/httpreply.h"

namespace velt {

struct httprequest;

class fileresponder {
public:
    // At most this much is cached, files up to filecachemax each.
    static constexpr size_t filecachebudget = 1024 * 1024;
    static constexpr size_t filecachemax = 64 * 1024;

    // The reply to a request for a file; `devicedata`: the client may see the device data
    // kept in memory (it is local or logged in).
    httpreply serve(const httprequest& request, bool devicedata);
    // The same reply when it comes from memory alone (no archive beside the program, a report
    // in memory, an embedded resource, a cached file whose status is unchanged: one status
    // call, no read); nothing when it needs a file to be opened or read.
    std::optional<httpreply> frommemory(const httprequest& request, bool devicedata);

private:
    std::optional<httpreply> respond(const httprequest& request, bool devicedata, bool memoryonly);
    std::optional<httpreply> fromarchive(const std::string& name);
    std::optional<httpreply> fromfolders(const httprequest& request, const std::string& name, bool memoryonly);
    // A small file's bytes from the cache while its status is the one just taken.
    std::shared_ptr<const std::string> incache(const std::string& path, const platform::filestatus& st);
    // A small file's bytes read afresh (and kept when it has rested and there is room);
    // nothing for large files, which are sent from disk.
    std::shared_ptr<const std::string> readsmall(const std::string& path, const platform::filestatus& st);

    struct cachedentry {
        platform::filestatus status;
        std::shared_ptr<const std::string> data;
    };
    std::mutex lock_;
    std::unordered_map<std::string, cachedentry> cache_;  // guarded by lock_
    size_t bytes_ = 0;                                     // guarded by lock_
};

}  // namespace velt
