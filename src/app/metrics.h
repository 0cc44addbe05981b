// "/metrics": the state of every known sampler, of the collector and (when a database is set up)
// of the sink in the Prometheus text format (version 0.0.4). Served as the data API is: to local
// clients (127.0.0.1 with a loopback Host), to any other only with a known API token
// ("Authorization: Bearer ...", within its rate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collector/fleetrows.h"
#include "webui/httpreply.h"
#include "webui/httprequest.h"

namespace velt {

// What the collector counted since the program started.
struct collecttotals {
    uint64_t attempts = 0;
    uint64_t failures = 0;
};

// The totals of the attempt records that started at or after `sincems` (skipped attempts are
// attempts, not failures).
collecttotals recordedtotals(const std::string& appdatadir, int64_t sincems);

// The exposition text of the rows and totals.
std::string metricstext(const std::vector<fleetrow>& rows, const collecttotals& totals);

// The answer to a request for "metrics".
httpreply metricsreply(const httprequest& request);

// Where the totals come from (tests); without one, the attempt records since the start.
using collecttotalssource = collecttotals (*)();
void setcollecttotalssource(collecttotalssource source);

// Adds the "metrics" route (with the pages, once per program).
void installmetrics();

}  // namespace velt
