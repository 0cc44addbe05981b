// The application's side of the web UI: the one web event handler and the tables it routes
// through. Each page of the program is one file of src/app/ with a register function that adds
// its rows here (object name or prefix -> handler); the handler itself only routes, and an
// event that no row names changes nothing.
//
//   void registerhomepage(pagetable& t) {
//       t.add(pageroute::pressed, "connectusb", connectusb);
//       t.addprefix(pageroute::created, "tcp_", shownetworksettings);
//       t.add(pageroute::menu, "home", refreshhome);
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/workercommands.h"
#include "webui/webevents.h"

namespace velt {

class websession;
class webpage;
class webobject;
struct pageevent;

// What the fleet page of a session shows: its sort, the connections of its rows in the order
// shown (a row's action is resolved by its position), what it sent last, the schedule it edits.
struct fleetpagestate {
    int sort = 0;  // a fleetcolumn
    bool descending = false;
    std::vector<std::string> addresses;
    std::string tableshown, summaryshown;
    uint32_t builtms = 0;     // program-clock ms of the last build; 0 = never
    uint64_t changeseen = 0;  // the fleet's change mark as this session saw it last
    std::string editing;      // the address whose schedule the editor shows; empty: the defaults
};

// The application's values of one browser session, kept in the session's application slot
// (never in its user parameters, which the first request may set). All start at 0.
struct appsession {
    bool connecting = false;     // a connect started from this page is being watched
    bool logreverse = false;     // memory views newest first
    int memorykind = 0;          // 1 log, 2 temperature, 3 flow, 4 bottles, 5 battery voltage
    int programnumber = 0;       // 1 to 12; 0 = not chosen (taken as 1)
    bool connectedview = false;  // the menus are in the connected state
    int prgrefreshcount = 0;     // remaining automatic refreshes of the program page
    bool offlineopen = false;    // saved data were opened from this page
    uint32_t updateseen = 0;     // program-clock second the firmware page last saw an update
    // The change marks this session saw last (foundation/changemark.h): every session follows
    // each change on its own.
    uint64_t reloadseen = 0;     // the device link's reloads
    uint64_t ftpdataseen = 0;    // FTP log files merged
    uint64_t displayseen = 0;    // the device display
    // The connect this page started and watches on its timer.
    ticket<cmd::connectresult> connect;
    // Work a handler started and finishes on a later timer event of the session: each step runs
    // on every timer event until it returns true (its ticket was answered and it showed it).
    std::vector<std::function<bool(pageevent&)>> pending;
    // The memory page's newest requests (an answer to an older one is not shown) and whether its
    // date list is being fetched (a view asked for meanwhile is made once the list is there).
    uint64_t memorylistasked = 0;
    uint64_t memoryviewasked = 0;
    bool memorylistpending = false;
    bool memoryviewafterlist = false;
    uint64_t programasked = 0;  // the program page's newest refresh
    bool programpending = false;
    // The watched connect reads the device (false when that connection was up already, so
    // no new data will come to wait for).
    bool connectreadsdata = true;
    std::string minilogshown;    // the status area as last sent to this page
    bool downloadsseen = false;  // the window's downloads were counted when the page opened
    uint32_t downloadshown = 0;  // the number of the download the page's notice shows
    std::vector<uint32_t> panelshown;  // the device display the panel page shows
    // What the home page's lists hold, in the order shown (a choice is resolved by position).
    std::vector<std::string> offlineserials;
    std::vector<std::string> knownurls;
    fleetpagestate fleet;
};

// The record of a session (made on first use, freed with the session).
appsession& appvalues(websession& session);

// One event as a row's handler sees it. Valid during the call only.
struct pageevent {
    const webevent& event;
    websession& session;
    webpage& page;
    appsession& values;

    // The object's name (events 1, 2, 3, 5, 16), the page (8) or the key code (15).
    std::string_view name() const { return event.name; }
    // The view of a menu choice (8), the parent id of an object event.
    std::string_view second() const { return event.second; }
    webobject* object() const { return event.object; }
    // The session's current page and view, for example "memory:log".
    const std::string& currentpage() const;
    // The part of the current page before ":".
    std::string_view currentpagename() const;
};

using pagehandler = std::function<void(pageevent&)>;

// Finishes a handler's work on the session's next timer event after `step` can: the handler
// answers at once (showing its busy state) and never waits for a worker under the session lock.
void later(pageevent& e, std::function<bool(pageevent&)> step);
// The step of one ticket: `show(e, answer)` runs on the first timer event after the ticket
// ended; the answer is nullopt when none came (a stop, a worker without a handler).
template <typename R, typename F>
void later(pageevent& e, ticket<R> t, F show) {
    later(e, [t = std::move(t), show = std::move(show)](pageevent& e) mutable {
        if (!t.ready()) return false;
        show(e, t.get());
        return true;
    });
}

// Which table a row belongs to; what its name matches.
enum class pageroute {
    changed,      // 1: value changed            - object name
    pressed,      // 2: button pressed           - object name
    created,      // 3: object created           - object name
    timer,        // 5: cyclic object's timer    - object name
    menu,         // 8: menu entry chosen        - page name (before ":")
    key,          // 15: key pressed             - the session's current page name
    doubleclick,  // 16: list box double click   - object name
};

class pagetable {
public:
    // A row whose name must equal the event's; rows are looked up exact first, then by prefix.
    void add(pageroute route, std::string name, pagehandler handler);
    // A row for every name that begins with the prefix (the longest matching prefix wins).
    void addprefix(pageroute route, std::string prefix, pagehandler handler);
    // Runs after every timer event of a session, whatever its object (reload checks).
    void afteranytimer(pagehandler handler);
    // Runs on the session's second request (event 18: the page is shown; restore its state).
    void onsecondrequest(pagehandler handler);

    // Routes one event; false when no row took it.
    bool dispatch(const webevent& e);
    void clear();

private:
    struct row {
        pageroute route;
        std::string name;
        bool prefix;
        pagehandler handler;
    };
    const row* find(pageroute route, std::string_view name) const;

    std::vector<row> rows_;
    std::vector<pagehandler> aftertimer_;
    std::vector<pagehandler> secondrequest_;
};

// The program's tables, filled once before the web server serves.
pagetable& pages();

// The web event handler set at start: interactive mode, then the tables.
void handlewebevent(const webevent& e);

// Page set-up of a session's first request: the page timer, the background, the pictures the
// browser preloads.
constexpr uint32_t pagetimerms = 200;
constexpr uint32_t pagebackground = 0xf0fafe;
void setuppage(websession& session);
// Every embedded ".png" and ".jpg" into the page's preload list (each once, at most 200).
void cachepictures(websession& session);

}  // namespace velt
