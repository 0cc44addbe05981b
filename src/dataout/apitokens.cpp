/*
 * Keeps the API's tokens in a text file and decides whether a request may pass. Adding and
 * removing read the whole store, change the list and write it back. A check hashes the presented
 * token, looks for that hash in a copy held in memory and takes one request from the token's
 * bucket; apirefusal turns the result into a reply. The two sides share nothing but the file,
 * whose status tells the check when to load it again. One mutex guards the copy and the buckets.
 */
#include "dataout/apitokens.h"

#include <sodium.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/fs.h"
#include "webui/httprequest.h"
#include "webui/webescape.h"
#include "webui/weblimits.h"
#include "webui/webroutes.h"

namespace velt {

namespace {

const logmodule log_{"api "};

constexpr size_t tokenbytes = 32;
// Must stay the size of apitoken::hash, which is compared and decoded with this length.
constexpr size_t hashbytes = 32;
// Leaves ample room for a full store: a line takes at most 64 + 7 + 20 + 64 characters, three
// spaces and a line end, 159 bytes, so 1000 tokens need 159000.
constexpr size_t maxstorebytes = 1 << 20;

// The static makes the first caller initialise the library, even with several threads, and keeps
// the result. sodium_init gives 1 when it was already done, hence >= 0.
bool sodiumready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The whole token text is hashed, prefix included and without a key. Changing the hash or its
// length would make the stored tokens unknown.
std::array<uint8_t, hashbytes> tokenhash(std::string_view token) {
    std::array<uint8_t, hashbytes> h{};
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return h;
}

// sodium_bin2hex also writes a closing zero byte, so the buffer has one character more, which is
// then dropped.
std::string hexof(const uint8_t* bytes, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}

// Reads the store; false when it is there but cannot be read.
bool readstore(const std::string& path, std::vector<apitoken>& out) {
    out.clear();
    // A missing file is an empty store, not an error, so the first token can be added.
    if (!platform::statfile(path)) return true;
    std::string text;
    if (!loadfile_tomem(path, text, maxstorebytes)) return false;
    out = parseapitokens(text);
    return true;
}

// The store as the running program knows it, checked against the file's status on every
// check, and the rate buckets of its tokens (by name, kept while the name is there).
class tokenstate {
public:
    bearercheck check(std::string_view token) {
        bearercheck c;
        if (token.empty() || !sodiumready()) return c;
        const auto hash = tokenhash(token);
        // Held to the end: found points into tokens_, which a refresh by another thread would
        // replace.
        std::lock_guard g(lock_);
        refresh();
        const apitoken* found = nullptr;
        for (const apitoken& t : tokens_)  // every entry compared, in constant time each
            if (sodium_memcmp(t.hash.data(), hash.data(), hashbytes) == 0) found = &t;
        if (!found) return c;
        c.name = found->name;
        bucket& b = buckets_[found->name];
        const double now = nowms();
        const double capacity = found->rate;
        // Requests regained per millisecond: a rate of 600 gives 0.01, one request every 100 ms.
        const double perms = capacity / 60000.0;
        // A new bucket starts full. Later ones gain what the time since the last check brings, up
        // to the capacity, so a long pause allows no more than one minute's requests at once.
        if (b.last == 0) b.level = capacity;
        else b.level = std::min(capacity, b.level + (now - b.last) * perms);
        b.last = now;
        // A refused request takes nothing from the level, so retrying early does not lengthen the
        // wait.
        if (b.level >= 1) {
            b.level -= 1;
            c.result = bearercheck::outcome::allowed;
        } else {
            c.result = bearercheck::outcome::limited;
            // The time until the level reaches 1, rounded up to at least a second. With a rate of
            // 1 and a level of 0.25, 0.75 of a request is missing, which takes 45 seconds.
            c.retryafterseconds = uint32_t(std::max(1.0, std::ceil((1 - b.level) / perms / 1000)));
        }
        return c;
    }

    void reset() {
        std::lock_guard g(lock_);
        tokens_.clear();
        buckets_.clear();
        status_.reset();
        // An empty path matches no store path, so the next check loads the file even if its status
        // is unchanged.
        path_.clear();
    }

private:
    struct bucket {
        double level = 0;
        double last = 0;
    };

    // The steady clock keeps a change of the system time from filling or draining buckets.
    static double nowms() {
        using namespace std::chrono;
        // Never 0, which marks a bucket not used yet.
        return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000 + 1;
    }

    // The caller holds lock_. The status is taken before the file is read: if the file is replaced
    // in between, the older status is kept and the next check loads again instead of missing the
    // change.
    void refresh() {
        const std::string path = apitokenpath(appdatadir());
        const auto st = platform::statfile(path);
        if (path == path_ && st == status_) return;
        std::vector<apitoken> fresh;
        if (!readstore(path, fresh)) {
            log_("error reading %s: no token is accepted", path.c_str());
            fresh.clear();
        }
        path_ = path;
        // Stored after a failed read as well, so the error is logged once for each change of the
        // file and not for every request.
        status_ = st;
        tokens_ = std::move(fresh);
        // Levels carry over by name; otherwise adding one token would refill the buckets of all
        // the others.
        std::unordered_map<std::string, bucket> kept;
        for (const apitoken& t : tokens_)
            if (auto at = buckets_.find(t.name); at != buckets_.end()) kept[t.name] = at->second;
        buckets_ = std::move(kept);
    }

    std::mutex lock_;
    std::string path_;                           // guarded by lock_
    std::optional<platform::filestatus> status_;  // guarded by lock_
    std::vector<apitoken> tokens_;               // guarded by lock_
    std::unordered_map<std::string, bucket> buckets_;  // guarded by lock_
};

// Runs of spaces give no empty words: "a  b" yields "a" and "b".
std::vector<std::string> spacedwords(std::string_view line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) out.emplace_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

tokenstate& state() {
    static tokenstate s;
    return s;
}

tokenchange failed(std::string why) {
    tokenchange c;
    c.error = std::move(why);
    return c;
}

tokenchange writestore(const std::string& datadir, const std::vector<apitoken>& tokens) {
    const std::string path = apitokenpath(datadir);
    if (!saveprivatefile(path, encodeapitokens(tokens))) return failed("could not write " + path);
    tokenchange c;
    c.ok = true;
    return c;
}

}  // namespace

// Spaces and line ends are excluded, which the store's line format relies on. The cast is needed
// because isalnum is undefined for negative char values.
bool validtokenname(std::string_view name) {
    if (name.empty() || name.size() > maxtokennamechars) return false;
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-')) return false;
    return true;
}

std::string apitokenpath(const std::string& datadir) { return datadir + "/" + apitokenfile; }

// Add and remove write back what this returns, so a skipped line is gone from the file after the
// next change.
std::vector<apitoken> parseapitokens(std::string_view text) {
    std::vector<apitoken> out;
    size_t at = 0;
    while (at < text.size() && out.size() < maxapitokens) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;  // a cut last line is no token
        const std::vector<std::string> words = spacedwords(text.substr(at, end - at));
        at = end + 1;
        // Words are split at spaces only, so a line ending in CRLF has a hash word of 65
        // characters and is skipped.
        if (words.size() != 4 || !validtokenname(words[0]) || words[3].size() != hashbytes * 2) continue;
        apitoken t;
        t.name = words[0];
        char* stop = nullptr;
        const long rate = std::strtol(words[1].c_str(), &stop, 10);
        // Words are never empty, so a stop at the closing zero means the whole word was a number;
        // "600x" stops at the x.
        if (*stop || rate < 1 || rate > maxapirate) continue;
        t.rate = int(rate);
        t.created = std::strtoll(words[2].c_str(), &stop, 10);
        if (*stop) continue;
        size_t got = 0;
        if (sodium_hex2bin(t.hash.data(), t.hash.size(), words[3].c_str(), words[3].size(), nullptr, &got, nullptr) !=
                0 ||
            got != hashbytes)
            continue;
        out.push_back(std::move(t));
    }
    return out;
}

std::string encodeapitokens(const std::vector<apitoken>& tokens) {
    std::string out;
    for (const apitoken& t : tokens)
        out += t.name + " " + std::to_string(t.rate) + " " + std::to_string(t.created) + " " +
               hexof(t.hash.data(), t.hash.size()) + "\n";
    return out;
}

tokenchange addapitoken(const std::string& datadir, const std::string& name, int rate) {
    if (!validtokenname(name)) return failed("a token name is 1 to 64 letters, digits, '.', '_' or '-'");
    if (rate < 1 || rate > maxapirate) return failed("the rate is 1 to " + std::to_string(maxapirate) + " a minute");
    if (!sodiumready()) return failed("no random source");
    std::vector<apitoken> tokens;
    // Going on after a failed read would overwrite the existing tokens with just the new one.
    if (!readstore(apitokenpath(datadir), tokens)) return failed("could not read " + apitokenpath(datadir));
    for (const apitoken& t : tokens)
        if (t.name == name) return failed("a token named \"" + name + "\" exists; remove it first");
    if (tokens.size() >= maxapitokens) return failed("at most " + std::to_string(maxapitokens) + " tokens");
    uint8_t secret[tokenbytes];
    randombytes_buf(secret, sizeof secret);
    const std::string token = apitokenprefix + hexof(secret, sizeof secret);
    sodium_memzero(secret, sizeof secret);
    apitoken t;
    t.name = name;
    t.rate = rate;
    t.created = int64_t(std::time(nullptr));
    t.hash = tokenhash(token);
    tokens.push_back(t);
    tokenchange c = writestore(datadir, tokens);
    // The token is handed out only once its hash is stored.
    if (c.ok) c.token = token;
    return c;
}

tokenchange removeapitoken(const std::string& datadir, const std::string& name) {
    std::vector<apitoken> tokens;
    if (!readstore(apitokenpath(datadir), tokens)) return failed("could not read " + apitokenpath(datadir));
    const size_t before = tokens.size();
    std::erase_if(tokens, [&](const apitoken& t) { return t.name == name; });
    if (tokens.size() == before) return failed("no token named \"" + name + "\"");
    return writestore(datadir, tokens);
}

bool listapitokens(const std::string& datadir, std::vector<apitoken>& out) {
    return readstore(apitokenpath(datadir), out);
}

bearercheck checkbearer(std::string_view token) { return state().check(token); }

// The name is also set for a known token that is over its rate, and is empty for an unknown one.
bool tokenallows(std::string_view bearer, std::string* name) {
    const bearercheck c = checkbearer(bearer);
    if (name) *name = c.name;
    return c.result == bearercheck::outcome::allowed;
}

// The scheme matches in any case: "BEARER abc" gives "abc". The result is a view into the
// argument, which must outlive it.
std::string_view bearerof(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size() || lowercopy(authorization.substr(0, scheme.size())) != scheme) return {};
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    return token;
}

httpreply apireply(int status, std::string_view typeline, std::string body) {
    return plainreply(status, status == 200 ? std::string_view("OK") : statusreply(status).head.reason, typeline,
                      std::move(body));
}

httpreply apierror(int status, std::string_view text) {
    httpreply r = apireply(status, jsontypeline, {});
    r.body = nlohmann::ordered_json{{"error", text}}.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return r;
}

// No value means the request may be answered. `name` is left untouched when no token was given.
std::optional<httpreply> apirefusal(const httprequest& r, std::string* name) {
    const std::string_view token = bearerof(r.authorization);
    // A local client that does send a token is checked like any other, and can be refused. Any
    // setting other than 0 demands a token.
    if (r.local && token.empty() && settings::getnumber("apitokenlocal").value_or(0) == 0) return std::nullopt;
    // Refusals are logged at the rate of the server's lines about refused clients.
    auto refused = [&](const char* why) {
        webclientlog()("api refused for %s (%s): %s", r.clientaddress.c_str(), why, replytext(r.path).c_str());
    };
    if (token.empty()) {
        refused("no token");
        httpreply reply = apierror(401, "a bearer token is needed (veltconnect token add NAME)");
        reply.head.ownedlines = "WWW-Authenticate: Bearer realm=\"veltconnect\"\r\n";
        return reply;
    }
    const bearercheck c = checkbearer(token);
    if (name) *name = c.name;
    switch (c.result) {
    case bearercheck::outcome::allowed: return std::nullopt;
    case bearercheck::outcome::limited: {
        // Logs the token's name, not its text.
        refused(c.name.c_str());
        httpreply reply = apierror(429, "the token's rate is used up");
        reply.head.ownedlines = "Retry-After: " + std::to_string(c.retryafterseconds) + "\r\n";
        return reply;
    }
    case bearercheck::outcome::unknown: break;
    }
    refused("unknown token");
    httpreply reply = apierror(401, "unknown token");
    // The error field tells a client that its token was rejected, unlike the reply above for a
    // request without one.
    reply.head.ownedlines = "WWW-Authenticate: Bearer realm=\"veltconnect\", error=\"invalid_token\"\r\n";
    return reply;
}

void resetapitokens() { state().reset(); }

}  // namespace velt
