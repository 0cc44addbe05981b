// Bearer tokens of the data API (and of the metrics for remote clients): made by
// `veltconnect token add NAME`, which prints the token once, and stored only as a hash
// (libsodium's generic hash of the token) in the private file "<appdatadir>/apitokens":
//   one line "name rate created hash" per token: rate in requests a minute, created in unix
//   seconds, hash as 64 hexadecimal digits.
// The running program reads the file again whenever it changed, so tokens added or removed
// by the command line count at once. Each token has its own rate: a bucket of `rate`
// requests that fills again over a minute.
//
//   std::string name;
//   if (!velt::tokenallows(bearer, &name)) ...        // a check that takes one request
//   if (auto refused = velt::apirefusal(request, &name)) return *refused;
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webui/httpreply.h"

namespace velt {

struct httprequest;

constexpr char apitokenfile[] = "apitokens";
constexpr int defaultapirate = 600;     // requests a minute
constexpr int maxapirate = 1000000;
constexpr size_t maxtokennamechars = 64;
constexpr size_t maxapitokens = 1000;
constexpr char apitokenprefix[] = "vct_";

struct apitoken {
    std::string name;
    int rate = defaultapirate;
    int64_t created = 0;
    std::array<uint8_t, 32> hash{};
};

// Whether a token name is 1 to 64 letters, digits, ".", "_" or "-".
bool validtokenname(std::string_view name);

// The store's file in a data folder.
std::string apitokenpath(const std::string& datadir);
// The tokens of a store file's text; lines that are not whole are skipped.
std::vector<apitoken> parseapitokens(std::string_view text);
std::string encodeapitokens(const std::vector<apitoken>& tokens);

struct tokenchange {
    bool ok = false;
    std::string token;  // add: the new token, shown once
    std::string error;  // why not
};
// Adds a token of that name to the data folder's store (0600, replaced atomically).
tokenchange addapitoken(const std::string& datadir, const std::string& name, int rate);
// Removes the token of that name; an unknown name is an error.
tokenchange removeapitoken(const std::string& datadir, const std::string& name);
// The tokens stored (none when the file is missing); false when it cannot be read.
bool listapitokens(const std::string& datadir, std::vector<apitoken>& out);

// The check of a bearer token in the running program (data folder: appdatadir).
struct bearercheck {
    enum class outcome { allowed, unknown, limited };
    outcome result = outcome::unknown;
    std::string name;             // the token's name when it is known
    uint32_t retryafterseconds = 0;  // limited: when the next request is allowed
};
// Takes one request from the token's rate when it is known and has room.
bearercheck checkbearer(std::string_view token);
bool tokenallows(std::string_view bearer, std::string* name);

// The token of an Authorization field ("Bearer <token>"), or empty.
std::string_view bearerof(std::string_view authorization);

// Whether a request may be answered: local clients (127.0.0.1 and a loopback Host) pass
// without a token unless the setting "apitokenlocal" is 1; every other one needs a known
// token with room in its rate. The refusal (401, 429 with Retry-After) when not; `name` gets
// the token's name when one was given and known.
std::optional<httpreply> apirefusal(const httprequest& r, std::string* name = nullptr);

// The replies of the API: a body of that type line ("Content-Type: ...\r\n"), never cached,
// and a JSON error {"error": text}.
constexpr std::string_view jsontypeline = "Content-Type: application/json\r\n";
constexpr std::string_view csvtypeline = "Content-Type: text/csv; charset=utf-8\r\n";
httpreply apireply(int status, std::string_view typeline, std::string body);
httpreply apierror(int status, std::string_view text);

// Forgets the loaded store and the rates (tests).
void resetapitokens();

}  // namespace velt
