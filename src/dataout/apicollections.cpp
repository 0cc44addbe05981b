/*
 * Turns the stored collection attempts into a table of the data API. The column list and the cells
 * of a row are matched by position alone, so the two functions have to change together.
 */
#include "dataout/apicollections.h"

#include "collector/attempts.h"

namespace velt {

const std::vector<apicolumn>& collectioncolumns() {
    static const std::vector<apicolumn> c = {
        {"start_ms", celltype::integer, false, "when the attempt started (Unix milliseconds)"},
        {"end_ms", celltype::integer, false, "when it ended (Unix milliseconds)"},
        {"serial", celltype::text, false, "the device's serial"},
        {"name", celltype::text, false, "the device's name"},
        {"address", celltype::text, false, "the connection's address"},
        {"result", celltype::text, false, "ok, failed, refused, timeout, crashed or skipped"},
        {"exitcode", celltype::integer, false, "the read's exit code (minus the signal that ended it)"},
        {"reason", celltype::text, false, "why it failed, in the read's own words"},
        {"newevents", celltype::integer, false, "events the read added"},
        {"bytes", celltype::integer, false, "bytes it read"},
        {"clockdiff_s", celltype::integer, true, "the device's clock minus the gateway's (seconds)"},
        {"clockset", celltype::boolean, false, "whether the device's clock was set"},
    };
    return c;
}

// A data folder without attempts gives a table with its columns and no rows.
apitable collectionstable(const std::string& datadir, const collectionquery& q) {
    apitable t{"collections", &collectioncolumns(), {}, std::nullopt, false};
    std::vector<collector::attempt> all = collector::attemptstore(datadir).read(q.since);
    // The page is the tail of what was read: 10500 attempts with a limit of 10000 begin at index
    // 500. The comparison comes first because the unsigned difference would wrap for a shorter
    // list.
    const size_t from = all.size() > q.limit ? all.size() - q.limit : 0;
    for (size_t i = from; i < all.size(); ++i) {
        const collector::attempt& a = all[i];
        // A missing clock difference becomes an empty cell, which its column, the one marked
        // nullable, allows.
        t.rows.push_back({a.start, a.end, a.serial, a.name, a.address, std::string(collector::resultname(a.result)),
                          int64_t(a.exitcode), a.reason, int64_t(a.newevents), int64_t(a.bytes),
                          a.clockdiff ? apicell(*a.clockdiff) : apicell(), a.clockset});
    }
    return t;
}

}  // namespace velt
