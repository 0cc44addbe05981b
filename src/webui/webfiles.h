// The file responder: answers a request for a file from the embedded archive, the reports
// kept in memory, the embedded resources, or the program and data folders (never the
// program's private files). Small files of the folders are served from a cache that is checked
// against the file's status on every request; larger ones are opened and sent from the handle.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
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

private:
    std::shared_ptr<const std::string> cachedfile(const std::string& path, const platform::filestatus& st);

    struct cachedentry {
        platform::filestatus status;
        std::shared_ptr<const std::string> data;
    };
    std::mutex lock_;
    std::unordered_map<std::string, cachedentry> cache_;  // guarded by lock_
    size_t bytes_ = 0;                                     // guarded by lock_
};

}  // namespace velt
