#include "webui/websessions.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "foundation/log.h"
#include "foundation/text.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webescape.h"

namespace velt {

namespace {

const logmodule log_{"web "};

std::string randomhex() {
    std::random_device rd;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%08x%08x", unsigned(rd()), unsigned(rd()));
    return buf;
}

// Whether a page of this server sent the request, or no page at all (an address typed or a
// client without these fields). Browsers name the sending page's site in Sec-Fetch-Site and
// its origin in Origin; a page of another site, or of another port of this host, that knows a
// session id must not change anything through it.
bool sameorigin(const httprequest& r) {
    if (!r.fetchsite.empty() && r.fetchsite != "same-origin" && r.fetchsite != "none") return false;
    if (r.origin.empty()) return true;
    return !r.hostheader.empty() && lowercopy(r.origin) == "http://" + r.hostheader;
}

// What the arguments of a ".cgi" request ask of the table: the first session id and
// language, and whether the program is to end.
struct scriptargs {
    std::string id;
    bool languagegiven = false;
    bool exitasked = false;
};

scriptargs readscriptargs(const httprequest& r, httprequest& req) {
    scriptargs a;
    bool haveid = false;
    for (const std::string& arg : r.args) {
        if (!haveid && startswith(arg, "sessionid=")) {
            a.id = arg.substr(10);
            haveid = true;
        } else if (!a.languagegiven && startswith(arg, "language=")) {
            req.language = arg.substr(9, requestlanguagewidth);
            a.languagegiven = true;
        } else if (arg == "zr4exit") {
            a.exitasked = true;
        } else if (arg == "zr4stop") {
            log_("stop via webserver");
        }
    }
    return a;
}

// A whole reply (its length told, so that a kept connection carries on after it).
httpreply reloadreply() { return pagereply("reload"); }

}  // namespace

bool sessionpath(std::string_view path) { return path == "default" || endswith(path, ".cgi"); }

bool sessiontable::devicedataallowed(const httprequest& r) { return r.local || loggedinclient(r.clientaddress); }

std::string sessiontable::newsessionid(std::string_view client) {
    char buf[200];
    std::string c(client);
    std::snprintf(buf, sizeof buf, "%u_%u_%s_%u", webminutesnow(), webmsnow(), c.c_str(), counter_++);
    std::string id = buf;
    for (char& ch : id)
        if (ch == '.') ch = '_';
    // The documented shape alone can be guessed; the random part makes ids unguessable.
    return id + "_" + randomhex();
}

void sessiontable::free(websession* s) {
    deletewebmemfiles(s->id);
    auto at = byaddress_.find(s->clientaddress);
    if (at != byaddress_.end()) {
        auto& list = at->second;
        list.erase(std::remove(list.begin(), list.end(), s), list.end());
        if (list.empty()) byaddress_.erase(at);
    }
    sessions_.erase(s->id);  // frees s
}

void sessiontable::clear() {
    std::lock_guard g(lock_);
    std::vector<websession*> all;
    for (auto& [id, s] : sessions_) all.push_back(s.get());
    for (websession* s : all) free(s);
    sessions_.clear();
    byaddress_.clear();
    blocked_.clear();
    blockedorder_.clear();
}

bool sessiontable::loggedinclient(std::string_view address) {
    std::lock_guard g(lock_);
    auto at = byaddress_.find(std::string(address));
    if (at == byaddress_.end()) return false;
    for (websession* s : at->second)
        if (s->loggedin) return true;
    return false;
}

bool sessiontable::uploadallowed(std::string_view id, std::string_view address) {
    std::lock_guard g(lock_);
    auto at = sessions_.find(std::string(id));
    return at != sessions_.end() && at->second->clientaddress == address &&
           (at->second->local || at->second->loggedin);
}

size_t sessiontable::count() {
    std::lock_guard g(lock_);
    return sessions_.size();
}

size_t sessiontable::blockedcount() {
    std::lock_guard g(lock_);
    return blocked_.size();
}

void sessiontable::freeidle(uint32_t now, bool timedonly, const websession* keep) {
    std::vector<websession*> old;
    for (auto& [id, s] : sessions_) {
        if (s.get() == keep || s->busy || now - s->lastaccess <= idlelife(*s)) continue;
        if (timedonly && s->timerinterval == 0) continue;
        old.push_back(s.get());
    }
    for (websession* s : old) {
        webclientlog()("free old websession %s age=%ums", s->id.c_str(), now - s->lastaccess);
        free(s);
    }
}

void sessiontable::sweep() {
    std::lock_guard g(lock_);
    freeidle(webmsnow(), false, nullptr);
}

void sessiontable::blockid(const std::string& id) {
    blocked_.insert(id);
    blockedorder_.push_back(id);
    webclientlog()("add blocked sessionid[%zu] %s", blockedcount_++, replytext(id).c_str());
    // The newest ids are kept: a page that lost its session reappears soon or never.
    while (blockedorder_.size() > limits_.blockedids) {
        blocked_.erase(blockedorder_.front());
        blockedorder_.pop_front();
    }
}

// Remote sessions before their login live shorter than the others.
uint32_t sessiontable::idlelife(const websession& s) const {
    return s.local || s.loggedin ? sessionidlems : limits_.prologinidlems;
}

websession* sessiontable::newsession(const httprequest& r, std::string_view title, uint32_t port) {
    // Sessions before a login have a cap of their own, whatever their addresses: the one idle
    // longest goes for the new one.
    if (!r.local) {
        size_t prologin = 0;
        websession* oldest = nullptr;
        for (auto& [id, s] : sessions_) {
            if (s->local || s->loggedin) continue;
            ++prologin;
            if (!s->busy && (!oldest || int32_t(s->lastaccess - oldest->lastaccess) < 0)) oldest = s.get();
        }
        if (prologin >= limits_.prologinsessions && oldest) {
            webclientlog()("free websession %s: %zu sessions before their login", oldest->id.c_str(), prologin);
            free(oldest);
        }
    }
    // One client address holds a bounded number of sessions: the one idle longest goes.
    auto& mine = byaddress_[r.clientaddress];
    if (mine.size() >= limits_.sessionsperaddress) {
        websession* oldest = nullptr;
        for (websession* s : mine)
            if (!s->busy && (!oldest || int32_t(s->lastaccess - oldest->lastaccess) < 0)) oldest = s;
        if (oldest) {
            webclientlog()("free websession %s: %zu sessions for %s", oldest->id.c_str(), mine.size(),
                           r.clientaddress.c_str());
            free(oldest);
        }
    }
    auto made = std::make_unique<websession>();
    made->id = newsessionid(r.clientaddress);
    if (r.local) log_("new websession %s for %s %s", made->id.c_str(), r.clientaddress.c_str(), replytext(r.host).c_str());
    else webclientlog()("new websession %s for %s %s", made->id.c_str(), r.clientaddress.c_str(), replytext(r.host).c_str());
    made->bgcolour = 0x000088;
    made->secure = false;
    made->port = port;
    made->title = std::string(title);
    made->clientaddress = r.clientaddress;
    made->local = r.local;
    made->login = &login_;
    websession* s = made.get();
    byaddress_[r.clientaddress].push_back(s);
    sessions_.emplace(s->id, std::move(made));
    return s;
}

websession* sessiontable::find(const std::string& id) {
    if (id.empty()) return nullptr;
    auto at = sessions_.find(id);
    return at == sessions_.end() ? nullptr : at->second.get();
}

bool sessiontable::refuseunknown(const std::string& id) {
    if (blocked_.count(id)) {
        webclientlog()("session blocked %s", replytext(id).c_str());
        return true;
    }
    blockid(id);
    return false;
}

httpreply sessiontable::answer(const httprequest& r, std::string_view title, uint32_t port) {
    if (r.path.find("webservice") != std::string::npos && r.path.find(".cgi") != std::string::npos) return {};

    httprequest req = r;
    const scriptargs args = readscriptargs(r, req);

    websession* session = nullptr;
    {
        std::unique_lock g(lock_);
        websession* named = find(args.id);
        // A session answers only its own client, as local as it was: others are told to reload.
        if (named && (named->clientaddress != r.clientaddress || named->local != r.local)) return reloadreply();
        if (args.exitasked) {
            // Only a page of the program's own, shown to this client, stops the program.
            if (named && (named->local || named->loggedin) && sameorigin(r)) {
                log_("exit via webserver");
                webstopprogram();
            } else {
                webclientlog()("exit via webserver refused for %s", r.clientaddress.c_str());
            }
        }
        // Events come from the program's own pages only (the first request of a page sends none).
        if ((!r.arg("w").empty() || r.path == "upload.cgi") && !sameorigin(r)) {
            webclientlog()("event from another site refused for %s: %s", r.clientaddress.c_str(),
                           replytext(r.fetchsite.empty() ? r.origin : r.fetchsite).c_str());
            return statusreply(403);
        }
        // The id of a session that is gone gets a new session once; asked again, it is told to reload.
        if (!named && !args.id.empty() && refuseunknown(args.id)) return reloadreply();
        uint32_t now = webmsnow();
        session = named ? named : newsession(r, title, port);
        session->lastaccess = now;
        // Pages with a timer that stopped polling go soon; the minute sweep does the rest.
        if (int32_t(now - nextinlinesweep_) >= 0) {
            nextinlinesweep_ = now + inlinesweepms;
            freeidle(now, true, session);
        }
        ++session->busy;
    }

    // The last request of a session that ends frees it; a handler that throws ends none.
    struct release {
        sessiontable& table;
        websession* session;
        ~release() {
            std::lock_guard g(table.lock_);
            if (--session->busy == 0 && session->freeafterreply) table.free(session);
        }
    } done{*this, session};
    return session->handle(req, args.languagegiven);
}

}  // namespace velt
