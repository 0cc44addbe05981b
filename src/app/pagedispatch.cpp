/*
 * Routes web events to the handlers that pages add to one shared table. An event enters through
 * handlewebevent() and goes to dispatch(), which answers the first request, the second request and
 * a language change itself and looks up a row for the other codes it knows. Handlers share the
 * session's appsession, whose pending list carries unfinished work from one timer event to the
 * next. The table has to be filled before events arrive, since an event without a row runs no
 * handler.
 */
#include "app/pagedispatch.h"

#include <any>

#include "foundation/text.h"
#include "foundation/threads.h"
#include "webui/webresources.h"
#include "webui/websession.h"

namespace velt {

// The pointer form of any_cast gives null for an empty slot or another type, so the first call
// puts a default record there and later calls find the same one.
appsession& appvalues(websession& session) {
    if (auto* v = std::any_cast<appsession>(&session.application)) return *v;
    return session.application.emplace<appsession>();
}

const std::string& pageevent::currentpage() const { return session.menu.currentpage; }

// Without a colon, find() gives npos and the whole name is returned: "memory:log" gives "memory",
// "home" stays "home". The view points into the session's string.
std::string_view pageevent::currentpagename() const {
    std::string_view p = session.menu.currentpage;
    return p.substr(0, p.find(':'));
}

void pagetable::add(pageroute route, std::string name, pagehandler handler) {
    rows_.push_back({route, std::move(name), false, std::move(handler)});
}

void pagetable::addprefix(pageroute route, std::string prefix, pagehandler handler) {
    rows_.push_back({route, std::move(prefix), true, std::move(handler)});
}

void pagetable::afteranytimer(pagehandler handler) { aftertimer_.push_back(std::move(handler)); }
void pagetable::onsecondrequest(pagehandler handler) { secondrequest_.push_back(std::move(handler)); }

void pagetable::clear() {
    rows_.clear();
    aftertimer_.clear();
    secondrequest_.clear();
}

// An exact row ends the search at once, even after a prefix has matched. Among prefixes only a
// strictly longer one replaces the best, so of two equal rows the one added first wins. The
// pointer refers into rows_ and lasts only until the table changes.
const pagetable::row* pagetable::find(pageroute route, std::string_view name) const {
    const row* best = nullptr;
    for (const row& r : rows_) {
        if (r.route != route) continue;
        if (!r.prefix && r.name == name) return &r;
        if (r.prefix && startswith(name, r.name) && (!best || r.name.size() > best->name.size())) best = &r;
    }
    return best;
}

namespace {

bool routeof(int code, pageroute& route) {
    switch (code) {
    case evchanged: route = pageroute::changed; return true;
    case evpressed: route = pageroute::pressed; return true;
    case evcreated: route = pageroute::created; return true;
    case evtimer: route = pageroute::timer; return true;
    case evmenu: route = pageroute::menu; return true;
    case evkey: route = pageroute::key; return true;
    case evdoubleclick: route = pageroute::doubleclick; return true;
    default: return false;
    }
}

}  // namespace

bool pagetable::dispatch(const webevent& e) {
    if (!e.session) return false;
    websession& s = *e.session;
    pageevent pe{e, s, s.page, appvalues(s)};
    switch (e.code) {
    case evfirstrequest: setuppage(s); return true;
    case evsecondrequest:
        // The page built on the first request starts from a fresh picture list, so the
        // pictures to preload go with the first update instead.
        cachepictures(s);
        // The status area is sent again in full to the page now shown.
        pe.values.minilogshown.clear();
        for (auto& h : secondrequest_) h(pe);
        return true;
    case evlanguage: pe.values.minilogshown.clear(); return true;
    default: break;
    }
    pageroute route;
    if (!routeof(e.code, route)) return false;
    // A key event carries the key code as its name, so its row is found by the page shown and the
    // handler reads the code.
    std::string_view key = route == pageroute::key ? pe.currentpagename() : e.name;
    const row* r = find(route, key);
    if (r) r->handler(pe);
    if (route == pageroute::timer) {
        // Steps may add steps: those run on the next event.
        std::vector<std::function<bool(pageevent&)>> steps;
        // The swap empties the session's list before any step runs, so a step calling later()
        // cannot disturb this loop.
        steps.swap(pe.values.pending);
        // An unfinished step goes back behind those it added itself: if A adds B and returns
        // false, the list holds B, then A.
        for (auto& step : steps)
            if (!step(pe)) pe.values.pending.push_back(std::move(step));
        for (auto& h : aftertimer_) h(pe);
    }
    // Pending steps and after-timer handlers do not count here: a timer event without a row
    // returns false although they ran.
    return r != nullptr;
}

void later(pageevent& e, std::function<bool(pageevent&)> step) { e.values.pending.push_back(std::move(step)); }

pagetable& pages() {
    static pagetable t;
    return t;
}

void handlewebevent(const webevent& e) {
    enterinteractivemode();
    pages().dispatch(e);
}

void setuppage(websession& session) {
    session.timerinterval = pagetimerms;
    session.bgcolour = pagebackground;
    cachepictures(session);
}

void cachepictures(websession& session) {
    for (const std::string& name : webresourcenames()) {
        // The lower-case copy serves only the test, so "LOGO.PNG" matches but is cached under its
        // own spelling.
        std::string lower = lowercopy(name);
        if (lower.ends_with(".png") || lower.ends_with(".jpg")) session.page.cacheimage(name);
    }
}

}  // namespace velt
