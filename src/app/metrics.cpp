/*
 * Answers GET requests to the metrics route with a plain-text page of gauges and counters about
 * the samplers, the collection attempts and the database sink. installmetrics registers the route
 * and a startup hook that loads the fleet's seen marks. For each request metricsreply applies the
 * access rule, takes the totals from the registered source or else counts them from the stored
 * attempts, and has metricstext write the page. The sink's families follow only when a sink is
 * configured.
 */
#include "app/metrics.h"

#include <atomic>

#include "collector/attempts.h"
#include "dataout/apitokens.h"
#include "dataout/pgsink.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/startup.h"
#include "foundation/text.h"
#include "webui/webroutes.h"

namespace velt {

namespace {

// Null until setcollecttotalssource is called; atomic because it may be set while a request reads
// it.
std::atomic<collecttotalssource> totalssource {nullptr};

// A label value: backslash, double quote and line feed escaped as the format asks.
std::string labelvalue(std::string_view s) {
    std::string out;
    // A carriage return is dropped, since the format has no escape for it; a raw line feed would
    // end the sample line early.
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}

std::string labels(const fleetrow& r) {
    return "{address=\"" + labelvalue(r.address) + "\",serial=\"" + labelvalue(r.serial) + "\",name=\"" +
           labelvalue(r.name) + "\"}";
}

// Call once per metric name, before its samples. The help text goes out unescaped, so it must hold
// no backslash or line break.
void family(std::string& out, const char* name, const char* type, const char* help) {
    appendf(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

// Integer arithmetic keeps the milliseconds exact, and the zero padding keeps their place: 1045
// becomes "1.045", not "1.45".
std::string seconds(int64_t ms) {
    std::string s;
    appendf(s, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    return s;
}

constexpr std::string_view metricstype = "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n";
constexpr std::string_view plaintype = "Content-Type: text/plain; charset=utf-8\r\n";

}  // namespace

// A skipped attempt counts as an attempt but not as a failure: one ok, one skipped and one with
// another result give 3 attempts and 1 failure.
collecttotals recordedtotals(const std::string& appdatadir, int64_t sincems) {
    collecttotals t;
    for (const collector::attempt& a : collector::attemptstore(appdatadir).read(sincems)) {
        ++t.attempts;
        if (a.result != collector::attemptresult::ok && a.result != collector::attemptresult::skipped) ++t.failures;
    }
    return t;
}

// The rows are walked once per family, not once per sampler, because the format wants all samples
// of a metric together under its header.
std::string metricstext(const std::vector<fleetrow>& rows, const collecttotals& totals) {
    std::string out;
    family(out, "veltconnect_samplers", "gauge", "Known samplers (TCP connections).");
    appendf(out, "veltconnect_samplers %zu\n", rows.size());
    family(out, "veltconnect_collection_attempts_total", "counter", "Collection attempts since the program started.");
    appendf(out, "veltconnect_collection_attempts_total %llu\n", static_cast<unsigned long long>(totals.attempts));
    family(out, "veltconnect_collection_failures_total", "counter",
           "Collection attempts that did not succeed, since the program started.");
    appendf(out, "veltconnect_collection_failures_total %llu\n", static_cast<unsigned long long>(totals.failures));

    family(out, "veltconnect_sampler_last_success_timestamp_seconds", "gauge",
           "Unix time of the end of the last collection that succeeded (0: none yet).");
    for (const fleetrow& r : rows)
        out += "veltconnect_sampler_last_success_timestamp_seconds" + labels(r) + " " + seconds(r.collect.lastsuccess) +
               "\n";
    family(out, "veltconnect_sampler_consecutive_failures", "gauge", "Failed collections since the last success.");
    for (const fleetrow& r : rows)
        out += "veltconnect_sampler_consecutive_failures" + labels(r) + " " +
               std::to_string(r.collect.consecutivefailures) + "\n";
    family(out, "veltconnect_sampler_last_duration_seconds", "gauge", "Duration of the last collection attempt.");
    // A sampler not yet tried gets no sample here, as a duration of 0 would look like a measured
    // one.
    for (const fleetrow& r : rows)
        if (r.collect.lastattempt > 0)
            out += "veltconnect_sampler_last_duration_seconds" + labels(r) + " " + seconds(r.collect.lastduration) +
                   "\n";
    family(out, "veltconnect_sampler_battery_volts", "gauge", "Last battery voltage the sampler logged.");
    // Without a logged voltage the sample is left out, so a missing reading can't pass for a flat
    // battery.
    for (const fleetrow& r : rows)
        if (r.facts.batteryhundredths)
            out += "veltconnect_sampler_battery_volts" + labels(r) + " " + hundredthstext(*r.facts.batteryhundredths) +
                   "\n";
    return out;
}

namespace {

void sinkmetrics(std::string& out, const sinklagview& lag) {
    family(out, "veltconnect_sink_reachable", "gauge", "Whether the database was reached at the sink's last try.");
    appendf(out, "veltconnect_sink_reachable %d\n", lag.reachable ? 1 : 0);
    family(out, "veltconnect_sink_lag_records", "gauge", "Records of the device folders the database lacks.");
    appendf(out, "veltconnect_sink_lag_records %llu\n", static_cast<unsigned long long>(lag.records));
    // The device samples share the name of the unlabelled total above, so a sum over the whole
    // name counts these records twice.
    for (const sinklagdevice& d : lag.devices)
        appendf(out, "veltconnect_sink_lag_records{serial=\"%s\"} %llu\n", labelvalue(d.serial).c_str(),
                static_cast<unsigned long long>(d.records));
    family(out, "veltconnect_sink_lag_seconds", "gauge", "How long the oldest waiting records have waited.");
    appendf(out, "veltconnect_sink_lag_seconds %llu\n", static_cast<unsigned long long>(lag.seconds));
    for (const sinklagdevice& d : lag.devices)
        appendf(out, "veltconnect_sink_lag_seconds{serial=\"%s\"} %llu\n", labelvalue(d.serial).c_str(),
                static_cast<unsigned long long>(d.seconds));
}

}  // namespace

httpreply metricsreply(const httprequest& request) {
    // The data API's rule: local clients as they are, every other one with a known token.
    if (std::optional<httpreply> refused = apirefusal(request)) return std::move(*refused);
    // Checked after the access rule, so a refused client gets that refusal whatever its method.
    if (request.method != httpget)
        return plainreply(405, "Method Not Allowed", plaintype, "/metrics answers GET only.\n");
    collecttotals totals;
    // The pointer is loaded once, so the one tested is the one called. The fallback turns seconds
    // into milliseconds in 64 bits, as 1700000000 * 1000 would overflow 32.
    if (collecttotalssource s = totalssource.load()) totals = s();
    else totals = recordedtotals(appdatadir(), int64_t(clocknow().starttime) * 1000);
    std::string text = metricstext(fleetrows(appdatadir()), totals);
    const sinklagview lag = sinklag();
    // Without a configured sink its families are absent, rather than reporting an unreachable
    // database.
    if (lag.configured) sinkmetrics(text, lag);
    return plainreply(200, "OK", metricstype, std::move(text));
}

// Passing null brings back the count from the stored attempts.
void setcollecttotalssource(collecttotalssource source) { totalssource = source; }

void installmetrics() {
    static std::atomic<bool> done {false};
    // exchange returns the earlier value, so only the first call registers the route and the hook,
    // even when calls overlap.
    if (done.exchange(true)) return;
    addwebroute("metrics", false, metricsreply);
    startup::addhook(startup::stage::state, "fleet seen marks", [] {
        fleetseen().load(appdatadir());
        return true;
    });
}

}  // namespace velt
