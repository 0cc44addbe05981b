/*
 * Answers GET requests for the data API by reading a table from the data folder and writing it as
 * JSON or CSV. A request passes the refusal check, the method check, the path match and the
 * parameter checks in that order, and only then is a table read. Tables of a single device go
 * through one shared cache, where an answer counts only while the status of the device's folder is
 * the one it was kept under. The in-memory entry point uses the same cache and key but never reads
 * a table, so it leaves a miss to the full path. The OpenAPI text is built from the same column
 * lists and page limits, while its paths and parameters are written by hand.
 */
#include "dataout/jsonapi.h"

#include <charconv>
#include <functional>

#include <nlohmann/json.hpp>

#include "dataout/apicache.h"
#include "dataout/apicollections.h"
#include "dataout/apidata.h"
#include "dataout/apitokens.h"
#include "devicedata/connections.h"
#include "foundation/globals.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "webui/httprequest.h"

namespace velt {

namespace {

using json = nlohmann::ordered_json;

// The parameters a path takes; any other is an error (a misspelt one would be ignored otherwise).
struct queryargs {
    // Names are unique here, since readargs refuses a repeat; values stand as they came in the
    // request.
    std::vector<std::pair<std::string, std::string>> args;
    std::string unknown;  // the first parameter the path does not take

    // Null means the parameter was not given, while "limit=" gives a pointer to an empty string,
    // which numberarg then refuses. The pointer goes into args and lives no longer than this
    // object.
    const std::string* get(std::string_view name) const {
        for (const auto& [n, v] : args)
            if (n == name) return &v;
        return nullptr;
    }
};

// Splits each argument at its first '=': "limit=5" becomes limit and 5, "a=b=c" becomes a and
// "b=c", and a bare "limit" gets an empty value. Nothing is refused here; the caller must look at
// unknown before it uses a value.
queryargs readargs(const httprequest& r, std::initializer_list<std::string_view> known) {
    queryargs q;
    for (const std::string& a : r.args) {
        if (a.empty()) continue;
        const size_t eq = a.find('=');
        std::string name = a.substr(0, eq), value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        // A second use of a known name counts as unknown too: after "limit=5" and "limit=6" the
        // list holds 5, unknown is "limit" and the request ends in a 400, so neither value wins
        // silently.
        if (std::find(known.begin(), known.end(), name) == known.end() || q.get(name)) {
            if (q.unknown.empty()) q.unknown = name;
            continue;
        }
        q.args.emplace_back(std::move(name), std::move(value));
    }
    return q;
}

httpreply badparameter(const queryargs& q) {
    return apierror(400, "unknown or repeated parameter \"" + q.unknown + "\"");
}

// A whole number from min to max, nothing else.
template <typename T>
std::optional<T> numberarg(const std::string& v, T min, T max) {
    T n = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars skips no blanks and takes no plus sign, and it must have used up the whole text:
    // "12x" stops at the x and is refused, as are "" and a number too large for T. With an
    // unsigned T a minus sign is no number at all.
    if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n < min || n > max) return std::nullopt;
    return n;
}

// A plain search in the Accept header: CSV is chosen wherever text/csv stands in it, without
// weighing preferences, and JSON in all other cases.
bool wantscsv(const httprequest& r) { return r.accept.find("text/csv") != std::string::npos; }

// The body is a shared, constant text, so the cache and the replies being sent can hold the same
// copy without a lock on it.
cachedanswer writtenanswer(const httprequest& r, const apitable& t) {
    cachedanswer a;
    if (wantscsv(r)) {
        a.body = std::make_shared<const std::string>(tablecsv(t));
        // CSV rows have no place for the cursor, so it travels as a header line, which has to
        // bring its own line end. On the last page there is no next and the line is missing.
        if (t.next) a.headlines = "X-Next-Cursor: " + *t.next + "\r\n";
    } else {
        a.body = std::make_shared<const std::string>(tablejson(t));
    }
    return a;
}

// The content type is worked out from the request again and is not part of the kept answer. So the
// answer must have been made for the same format, which the last part of cachekey ensures. The
// reply shares ownership of the body and stays valid if the cache drops its entry.
httpreply answerreply(const httprequest& r, const cachedanswer& a) {
    httpreply reply = apireply(200, wantscsv(r) ? csvtypeline : jsontypeline, {});
    reply.ownedblock = a.body;
    reply.head.ownedlines = a.headlines;
    return reply;
}

httpreply tablereply(const httprequest& r, const apitable& t) { return answerreply(r, writtenanswer(r, t)); }

// Built on first use and shared by both entry points, so an answer made on a request thread can be
// found by the I/O thread.
answercache& answers() {
    static answercache c;
    return c;
}

// Path, arguments in the order they came, then the format, each on its own line: a path with
// limit=5 gives "path\nlimit=5\njson". The same arguments in another order make another key, which
// costs a second read but never gives a wrong answer.
std::string cachekey(const httprequest& r) {
    std::string key = r.path;
    for (const std::string& a : r.args) key += "\n" + a;
    key += wantscsv(r) ? "\ncsv" : "\njson";
    return key;
}

// The answer of a device folder's table: kept while the folder is unchanged.
httpreply folderreply(const httprequest& r, const std::string& folder, const std::function<apitable()>& read) {
    // The status is taken before the read, so that a write during the read shows up as a
    // difference afterwards. Taken only after it, old rows could be kept under the new status.
    const auto before = platform::statfolder(folder);
    // Without a status there is no way to notice a later change, so the answer is made but neither
    // looked up nor kept.
    if (!before) return tablereply(r, read());
    const std::string key = cachekey(r);
    if (auto kept = answers().find(key, *before)) return answerreply(r, *kept);
    const cachedanswer made = writtenanswer(r, read());
    // A write during the read leaves another status: that answer is not kept.
    if (platform::statfolder(folder) == before) answers().keep(key, *before, made);
    return answerreply(r, made);
}

// Pairs of serial and address for the device list. A connection without a serial cannot be matched
// to a device and is left out.
std::vector<knownaddress> knownaddresses() {
    std::vector<knownaddress> out;
    for (const connectionrecord& c : connections().records())
        if (!c.serial.empty()) out.push_back({c.serial, c.url});
    return out;
}

// Checks all parameters before folderreply is called, so a wrong one ends in a 400 without a
// folder status, a cache lookup or a read.
httpreply events(const httprequest& r, const std::string& folder) {
    const queryargs q = readargs(r, {"from", "to", "kind", "order", "after", "limit"});
    if (!q.unknown.empty()) return badparameter(q);
    eventquery e;
    if (const std::string* v = q.get("from")) {
        // The flag says how a day without a time is meant: from starts at its beginning, to (with
        // true) runs to its end, as the parameter descriptions in the OpenAPI document promise.
        e.from = parseapitime(*v, false);
        if (!e.from) return apierror(400, "from is YYYY-MM-DD or YYYY-MM-DDThh:mm:ss");
    }
    if (const std::string* v = q.get("to")) {
        e.to = parseapitime(*v, true);
        if (!e.to) return apierror(400, "to is YYYY-MM-DD or YYYY-MM-DDThh:mm:ss");
    }
    if (const std::string* v = q.get("kind")) {
        const auto kinds = parseeventkinds(*v);
        if (!kinds) return apierror(400, "kind is a comma-separated list of " + std::string(eventkindnames));
        e.kinds = *kinds;
    }
    if (const std::string* v = q.get("order")) {
        if (*v != "oldest" && *v != "newest") return apierror(400, "order is oldest or newest");
        // Has to be settled before the cursor is read, because the cursor check below compares
        // with it.
        e.newest = *v == "newest";
    }
    if (const std::string* v = q.get("after")) {
        const auto c = decodecursor(*v);
        if (!c) return apierror(400, "after is the next cursor of an earlier page");
        // A cursor carries the order of its page. Given alone it sets the order, so a newest-first
        // listing goes on newest first without repeating the parameter; only an explicit order
        // that contradicts it is refused.
        if (q.get("order") && c->newest != e.newest) return apierror(400, "the cursor belongs to the other order");
        e.newest = c->newest;
        e.after = c->key;
    }
    if (const std::string* v = q.get("limit")) {
        const auto n = numberarg<size_t>(*v, 1, maxeventpage);
        if (!n) return apierror(400, "limit is 1 to " + std::to_string(maxeventpage));
        e.limit = *n;
    }
    // The lambda holds references to folder and e. That works because folderreply calls it before
    // returning, or not at all when a kept answer fits.
    return folderreply(r, folder, [&] { return eventstable(folder, e); });
}

// "devices/{serial}/{what}"
httpreply devicepath(const httprequest& r, std::string_view rest) {
    // Only the first slash splits: "SK4-20417/events" gives the serial "SK4-20417" and "events",
    // while "SK4-20417/events/x" gives "events/x", which matches nothing below and ends in a 404.
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return apierror(404, "no such path");
    const std::string_view serial = rest.substr(0, slash), what = rest.substr(slash + 1);
    const auto folder = apidevicefolder(appdatadir(), serial);
    if (!folder) return apierror(404, "no device of that serial");
    if (what == "events") return events(r, *folder);
    // With an empty list of names a parameter such as "limit=5" is unknown. The result is looked
    // at only inside the branch, so a wrong path answers 404 even when it carries parameters.
    const queryargs q = readargs(r, {});
    if (what == "bottles" || what == "programstarts") {
        if (!q.unknown.empty()) return badparameter(q);
        return folderreply(r, *folder,
                           [&] { return what == "bottles" ? bottlestable(*folder) : programstartstable(*folder); });
    }
    return apierror(404, "no such path");
}

// Expects the path without the API prefix and without a leading slash. The names are compared
// whole, except that what follows "devices/" is left to devicepath.
httpreply route(const httprequest& r, std::string_view path) {
    if (path == "openapi.json") return apireply(200, jsontypeline, openapidocument());
    if (path == "devices") {
        const queryargs q = readargs(r, {});
        if (!q.unknown.empty()) return badparameter(q);
        // Not cached: the addresses come from the connection records, so no device folder's status
        // could tell that this answer is out of date.
        return tablereply(r, devicestable(appdatadir(), knownaddresses()));
    }
    if (startswith(path, "devices/")) return devicepath(r, path.substr(8));
    if (path == "collections") {
        const queryargs q = readargs(r, {"since", "limit"});
        if (!q.unknown.empty()) return badparameter(q);
        collectionquery c;
        if (const std::string* v = q.get("since")) {
            // A negative number parses as int64_t but falls below the minimum, so it gets the same
            // 400 as a text that is no number.
            const auto since = numberarg<int64_t>(*v, 0, INT64_MAX);
            if (!since) return apierror(400, "since is a time in Unix milliseconds");
            c.since = *since;
        }
        if (const std::string* v = q.get("limit")) {
            const auto n = numberarg<size_t>(*v, 1, maxcollectionpage);
            if (!n) return apierror(400, "limit is 1 to " + std::to_string(maxcollectionpage));
            c.limit = *n;
        }
        return tablereply(r, collectionstable(appdatadir(), c));
    }
    return apierror(404, "no such path");
}

// --- the OpenAPI document -------------------------------------------------------------

json errorresponse(std::string_view why) {
    // A braced list becomes a JSON object when each element is a pair that starts with a string; a
    // list of one pair therefore needs the double braces.
    return {{"description", why},
            {"content", {{"application/json", {{"schema", {{"$ref", "#/components/schemas/error"}}}}}}}};
}

// The schema name must be a key under components/schemas in makedocument, since it is pasted into
// the reference. The paged flag has to agree with the one given to answerschema for the same
// table.
json tableresponse(std::string_view schema, bool paged) {
    json csvheaders = json::object();
    if (paged)
        csvheaders["X-Next-Cursor"] = {{"description", "CSV: the cursor of the next page, missing on the last"},
                                       {"schema", {{"type", "string"}}}};
    json ok = {{"description", "the rows; with Accept: text/csv the same rows as CSV with a heading row"},
               {"content",
                {{"application/json", {{"schema", {{"$ref", "#/components/schemas/" + std::string(schema)}}}}},
                 {"text/csv", {{"schema", {{"type", "string"}}}}}}}};
    if (paged) ok["headers"] = csvheaders;
    return {{"200", ok},
            {"400", errorresponse("a parameter is wrong")},
            {"401", errorresponse("no token, or an unknown one (remote clients always need one)")},
            {"404", errorresponse("no such device or path")},
            {"429",
             {{"description", "the token's rate is used up"},
              {"headers", {{"Retry-After", {{"description", "seconds until the next request is allowed"},
                                            {"schema", {{"type", "integer"}}}}}}},
              {"content", {{"application/json", {{"schema", {{"$ref", "#/components/schemas/error"}}}}}}}}}};
}

// OpenAPI demands that a path parameter is marked as required, so serial passes true; the query
// parameters keep the default.
json parameter(std::string_view name, std::string_view in, std::string_view description, json schema,
               bool required = false) {
    return {{"name", name}, {"in", in}, {"description", description}, {"required", required}, {"schema", schema}};
}

// Everything is wrapped in "get", the one method answerapi serves. The parameters key is left out
// when there are none.
json operation(std::string_view id, std::string_view summary, json responses, json parameters = json::array()) {
    json o = {{"operationId", id}, {"summary", summary}, {"responses", std::move(responses)}};
    if (!parameters.empty()) o["parameters"] = std::move(parameters);
    return {{"get", std::move(o)}};
}

// A path added to route, or a parameter added to a handler, must be entered here by hand. Paths
// are relative to the server entry, so "/devices" stands for "/api/v1/devices". Where a list must
// stay an array although its elements look like pairs, json::array says so.
std::string makedocument() {
    const json serial = parameter("serial", "path", "the device's serial (SK4_20417 or SK4-20417)",
                                  {{"type", "string"}}, true);
    const json timeschema = {{"type", "string"},
                             {"pattern", "^[0-9]{4}-[0-9]{2}-[0-9]{2}(T[0-9]{2}:[0-9]{2}:[0-9]{2})?$"}};
    json doc = {
        {"openapi", "3.0.3"},
        {"info",
         {{"title", "VeltConnect data API"},
          {"version", std::string(programversion())},
          {"description",
           "The records of the device folders of a VeltConnect gateway. Clients on the gateway itself (127.0.0.1 "
           "with a loopback Host) need no token unless the setting apitokenlocal is 1; every other client sends "
           "a bearer token made by `veltconnect token add NAME`. Each token has its own rate (requests a minute). "
           "Times are the local times of the device or the gateway, without a zone."}}},
        {"servers", json::array({{{"url", "/api/v1"}}})},
        {"security", json::array({{{"bearer", json::array()}}})},
        {"components",
         {{"securitySchemes", {{"bearer", {{"type", "http"}, {"scheme", "bearer"}}}}},
          {"schemas",
           {{"error",
             {{"type", "object"},
              {"additionalProperties", false},
              {"required", json::array({"error"})},
              {"properties", {{"error", {{"type", "string"}}}}}}},
            {"devices", answerschema("devices", devicecolumns(), false)},
            {"events", answerschema("events", eventcolumns(), true)},
            {"bottles", answerschema("bottles", bottlecolumns(), false)},
            {"programstarts", answerschema("programstarts", programstartcolumns(), false)},
            {"collections", answerschema("collections", collectioncolumns(), false)}}}}},
        {"paths",
         {{"/devices", operation("devices", "the devices of the data folder", tableresponse("devices", false))},
          {"/devices/{serial}/events",
           operation("events", "a device's events, a page at a time", tableresponse("events", true),
                     json::array({serial,
                                  parameter("from", "query", "the first time (a day: from its start)", timeschema),
                                  parameter("to", "query", "the last time (a day: to its end)", timeschema),
                                  parameter("kind", "query",
                                            "only events of these kinds, comma-separated: " +
                                                std::string(eventkindnames),
                                            {{"type", "string"}}),
                                  parameter("order", "query", "oldest first (default) or newest first",
                                            {{"type", "string"}, {"enum", json::array({"oldest", "newest"})}}),
                                  parameter("after", "query",
                                            "the next cursor of the page before; the page goes on right after its "
                                            "last event, in its order",
                                            {{"type", "string"}}),
                                  parameter("limit", "query", "events a page (default 1000)",
                                            {{"type", "integer"}, {"minimum", 1}, {"maximum", maxeventpage}})}))},
          {"/devices/{serial}/bottles",
           operation("bottles", "a device's bottle sets, a row per bottle", tableresponse("bottles", false),
                     json::array({serial}))},
          {"/devices/{serial}/programstarts",
           operation("programstarts", "a device's program starts with their parameters",
                     tableresponse("programstarts", false), json::array({serial}))},
          {"/collections",
           operation("collections", "the collection attempts of the gateway, newest last",
                     tableresponse("collections", false),
                     json::array({parameter("since", "query",
                                            "attempts that started at or after this time (Unix milliseconds)",
                                            {{"type", "integer"}, {"minimum", 0}}),
                                  parameter("limit", "query", "the newest attempts up to this many",
                                            {{"type", "integer"}, {"minimum", 1}, {"maximum", maxcollectionpage}})}))},
          {"/openapi.json",
           {{"get",
             {{"operationId", "openapi"},
              {"summary", "this document"},
              {"responses",
               {{"200", {{"description", "the OpenAPI document"},
                         {"content", {{"application/json", {{"schema", {{"type", "object"}}}}}}}}},
                {"401", errorresponse("no token, or an unknown one")},
                {"429", errorresponse("the token's rate is used up")}}}}}}}}}};
    return doc.dump(1, ' ') + "\n";
}

}  // namespace

const std::string& openapidocument() {
    // Built by the first caller; others arriving meanwhile wait for it. The reference stays valid
    // until the program ends.
    static const std::string doc = makedocument();
    return doc;
}

std::optional<httpreply> answerapifrommemory(const httprequest& r) {
    // Only a kept answer: its request was checked when it was made (the key holds all of it),
    // and the rate is charged here only when this is the answer.
    constexpr std::string_view devices = "api/v1/devices/";
    // An empty result is no error: it hands the request to answerapi, which makes the proper
    // reply. So other methods, other paths and unknown serials just drop out here.
    if (r.method != httpget || !startswith(r.path, devices)) return std::nullopt;
    const std::string_view rest = std::string_view(r.path).substr(devices.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto folder = apidevicepath(appdatadir(), rest.substr(0, slash));
    if (!folder) return std::nullopt;
    const auto status = platform::statfolder(*folder);
    if (!status) return std::nullopt;
    // Only folderreply puts answers into the cache, and only after the checks of its callers, so a
    // request with a wrong parameter finds nothing and gets its 400 on the full path.
    const auto kept = answers().find(cachekey(r), *status);
    if (!kept) return std::nullopt;
    // Must stay behind the lookup: a miss goes on to answerapi, which calls apirefusal itself, and
    // the request would be charged twice.
    if (auto refused = apirefusal(r)) return refused;
    return answerreply(r, *kept);
}

httpreply answerapi(const httprequest& r) {
    // Comes first, so a refused client learns nothing about methods, paths or serials.
    if (auto refused = apirefusal(r)) return *std::move(refused);
    if (r.method != httpget) {
        httpreply reply = apierror(405, "the data API answers GET only");
        // HTTP requires a 405 to name the allowed methods.
        reply.head.ownedlines = "Allow: GET\r\n";
        return reply;
    }
    std::string_view path = r.path;
    // Removing more than the view holds is undefined, hence the minimum: "api/v1" without its last
    // slash is one character shorter than the prefix, becomes empty and ends in a 404.
    path.remove_prefix(std::min(path.size(), std::string_view(apiroute).size()));
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return route(r, path);
}

}  // namespace velt
