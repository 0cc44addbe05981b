// Paths the application answers itself, beside the session pages (".cgi") and the files:
// plain HTTP answers such as "metrics" or "api/v1/...". Rows are added at start-up, before the
// server serves; each request thread looks its path up. A handler gets the parsed request
// (client address, `local`, head fields) and follows the server's trust rules itself.
// A row may also have a memory handler, which the listener asks first, on its own thread: it
// answers only what it holds in memory (a status call at most, no file read), else nothing,
// and the request goes to a request thread and the handler.
//
//   addwebroute("metrics", false, [](const httprequest& r) { return metricsreply(r); });
//   addwebroute("api/v1/", true, apireply);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webui/httpreply.h"
#include "webui/httprequest.h"

namespace velt {

using webroutehandler = std::function<httpreply(const httprequest&)>;
using webroutememory = std::function<std::optional<httpreply>(const httprequest&)>;

// A row for the path (without the leading "/" and the query); with `prefix` for every path
// that begins with it (the longest matching prefix wins, an exact row before any prefix).
void addwebroute(std::string path, bool prefix, webroutehandler handler, webroutememory frommemory = {});
// The handler of a path, or nothing (the path is a file or a session page).
std::optional<webroutehandler> findwebroute(std::string_view path);
bool haswebroute(std::string_view path);
// The answer of the path's memory handler, or nothing (none, or it holds no answer).
std::optional<httpreply> webroutefrommemory(const httprequest& r);
void clearwebroutes();

// A plain text answer of the application with the security lines and no caching:
// "200 OK" and the given Content-Type line (it must outlive the reply: a literal).
httpreply plainreply(int status, std::string_view reason, std::string_view typeline, std::string body);

}  // namespace velt
