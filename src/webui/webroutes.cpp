/*
 * Keeps a table of path rows behind one mutex and finds the row that answers a request path.
 * Lookups copy the handler out under the lock and it is called after the lock is released, so a
 * slow handler holds up no other lookup and may use the table itself. It also builds the plain,
 * uncached reply that such handlers can return.
 */
#include "webui/webroutes.h"

#include <mutex>
#include <vector>

#include "foundation/text.h"

namespace velt {

namespace {

struct route {
    std::string path;
    bool prefix = false;
    webroutehandler handler;
    webroutememory frommemory;
};

// Rows change at start-up and in tests only; a lookup copies the handler out.
std::mutex routeslock;
std::vector<route>& routes() {
    static std::vector<route> r;
    return r;
}

// The caller must hold routeslock and use the pointer only while it does, since an added row can
// move the others. An exact row ends the search at once; among prefixes the longer wins, so
// "api/v1/x" takes "api/v1/" (7) over "api/" (4). Equal prefixes go to the row added first.
const route* findunlocked(std::string_view path) {
    const route* best = nullptr;
    for (const route& r : routes()) {
        if (!r.prefix && r.path == path) return &r;
        if (r.prefix && startswith(path, r.path) && (!best || r.path.size() > best->path.size())) best = &r;
    }
    return best;
}

constexpr std::string_view nocachelines = "Cache-Control: no-store\r\n";

}  // namespace

void addwebroute(std::string path, bool prefix, webroutehandler handler, webroutememory frommemory) {
    std::lock_guard g(routeslock);
    routes().push_back({std::move(path), prefix, std::move(handler), std::move(frommemory)});
}

std::optional<webroutehandler> findwebroute(std::string_view path) {
    std::lock_guard g(routeslock);
    if (const route* r = findunlocked(path)) return r->handler;
    return std::nullopt;
}

bool haswebroute(std::string_view path) {
    std::lock_guard g(routeslock);
    return findunlocked(path) != nullptr;
}

std::optional<httpreply> webroutefrommemory(const httprequest& r) {
    webroutememory memory;
    {
        std::lock_guard g(routeslock);
        const route* row = findunlocked(r.path);
        // A row without a memory handler gives nothing here, just as an unknown path does.
        if (!row || !row->frommemory) return std::nullopt;
        memory = row->frommemory;
    }
    return memory(r);
}

void clearwebroutes() {
    std::lock_guard g(routeslock);
    routes().clear();
}

httpreply plainreply(int status, std::string_view reason, std::string_view typeline, std::string body) {
    httpreply reply;
    reply.head = httphead(status, reason);
    reply.head.add(headfield::lines, typeline);
    reply.head.add(headfield::lines, nocachelines);
    reply.head.add(headfield::lines, securityheaderlines);
    reply.head.add(headfield::length);
    reply.head.add(headfield::connection);
    reply.head.add(headfield::date);
    reply.body = std::move(body);
    return reply;
}

}  // namespace velt
