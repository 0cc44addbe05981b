// The data API under /api/v1/ of the program's web server: the devices of the data folder,
// a device's events (pages with cursors, oldest or newest first), bottle sets and program
// starts, the collection attempts, and the OpenAPI 3 document that describes them at
// /api/v1/openapi.json. JSON by default, CSV with "Accept: text/csv" (the same rows). Who may
// ask: dataout/apitokens.h. Answers run on the server's request threads (never on its I/O
// thread) and touch no session.
//
//   velt::addwebroute(velt::apiroute, true, velt::answerapi, velt::answerapifrommemory);
#pragma once

#include <optional>
#include <string>

#include "webui/httpreply.h"

namespace velt {

struct httprequest;

constexpr char apiroute[] = "api/v1/";

// The answer to a request below apiroute.
httpreply answerapi(const httprequest& r);
// The same answer when it is kept in memory (a status call of its folder, no read), for the
// server's I/O thread; nothing otherwise.
std::optional<httpreply> answerapifrommemory(const httprequest& r);

// The OpenAPI document (JSON text).
const std::string& openapidocument();

}  // namespace velt
