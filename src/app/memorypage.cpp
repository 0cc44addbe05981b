// The memory page: one day, or a range of days, of one memory at a time. Every view and file comes from the data
// manager's report commands; the page only reads its controls, posts the request and shows the answer on a
// later timer event (a long report never holds the session's request).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/pagedispatch.h"
#include "app/pages.h"
#include "codecs/image.h"
#include "app/devicelinkview.h"
#include "devicedata/datamanager.h"
#include "devicedata/eventdate.h"
#include "foundation/clock.h"
#include "foundation/memfile.h"
#include "foundation/workers.h"
#include "reports/reports.h"
#include "reports/showndates.h"
#include "webui/webmenu.h"
#include "webui/webpage.h"
#include "webui/websession.h"

namespace velt {

namespace {

enum memorykind : int { kindlog = 1, kindtemp = 2, kindflow = 3, kindbottles = 4, kindvoltage = 5 };

struct viewrow {
    const char* view;
    int kind;
    reportkind report;
};

constexpr viewrow views[] = {
    {"log", kindlog, reportkind::log},          {"temp", kindtemp, reportkind::temperature},
    {"flow", kindflow, reportkind::flow},       {"btl", kindbottles, reportkind::bottles},
    {"ubat", kindvoltage, reportkind::voltage},
};

const viewrow& rowofkind(int kind) {
    for (const viewrow& r : views)
        if (r.kind == kind) return r;
    return views[0];
}

// A report of the open device; for the diagram, the picture's memfile name.
ticket<cmd::reportanswer> postreport(const reportrequest& rq, const std::string& picture = {}) {
    return workers::datamanager().post(cmd::report {rq, picture});
}

// What the heading shows while a view is being made.
constexpr char makingview[] = "|Bericht wird erstellt...|";

// The selected day of "logdate" (shown in the page's order); nothing when any part is 0.
struct selectedday {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool current = false;
};

std::optional<selectedday> selected(pageevent& e, bool bottles) {
    std::string entry;
    if (e.page.getselection("logdate", entry) < 0 || entry.empty()) return std::nullopt;
    selectedday d;
    if (bottles && !(entry[0] >= '0' && entry[0] <= '9')) {
        const clocktime t = clocknow();
        d = {t.day, t.month, t.year, t.hour, t.minute, t.second, true};
        return d;
    }
    const auto m = readshowndate(entry);
    if (!m || m->withtime != bottles || m->day == 0 || m->month == 0 || m->year == 0) return std::nullopt;
    d = {m->day, m->month, m->year, m->hour, m->minute, m->second, false};
    return d;
}

// The days the view covers: the chosen day alone, the 7 or 31 days up to it, or from the day
// chosen in "logdatefrom" up to it (either way round). Moves d to the first day and returns
// the count; bottle sets are always one.
int chosenspan(pageevent& e, selectedday& d, bool bottles) {
    if (bottles || e.page.getvalue("logspan_day")) return 1;
    const int32_t last = eventdaynumber(d.year, d.month, d.day);
    int32_t first = last;
    if (e.page.getvalue("logspan_7")) first = last - 6;
    else if (e.page.getvalue("logspan_31")) first = last - 30;
    else if (e.page.getvalue("logspan_range")) {
        std::string entry;
        if (e.page.getselection("logdatefrom", entry) >= 0)
            if (const auto f = readshowndate(entry); f && !f->withtime && f->day > 0 && f->month > 0 && f->year > 0)
                first = eventdaynumber(f->year, f->month, f->day);
    }
    int32_t from = std::min(first, last), to = std::max(first, last);
    from = std::max(from, to - (maxreportdays - 1));
    const calendardate c = datefromdaynumber(from);
    d.day = c.day, d.month = c.month, d.year = c.year;
    return to - from + 1;
}

bool exportable(const selectedday& d, bool bottles) {
    if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12 || d.year < 1900 || d.year > 3000) return false;
    return !bottles || d.current ||
           (d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59);
}

int filtermask(pageevent& e, int kind) {
    if (kind == kindlog)
        return (e.page.getvalue("logprg") ? 1 : 0) | (e.page.getvalue("logprgpar") ? 2 : 0) |
               (e.page.getvalue("logerr") ? 4 : 0) | (e.page.getvalue("logsys") ? 8 : 0);
    if (kind == kindtemp)
        return (e.page.getvalue("logitemp") ? sensorinside : 0) | (e.page.getvalue("logotemp") ? sensoroutside : 0) |
               (e.page.getvalue("logpt1000") ? sensorpt1000 : 0);
    return 0;
}

void showcontrols(pageevent& e) {
    const int kind = e.values.memorykind == 0 ? kindlog : e.values.memorykind;
    auto shown = [&](const char* name, bool on) { on ? e.page.show(name) : e.page.hide(name); };
    shown("logchooselog1", kind == kindlog);
    shown("logchooselog2", kind == kindlog);
    shown("logchoosetemp1", kind == kindtemp);
    shown("logchoosetemp2", kind == kindtemp);
    shown("logreversebutton", kind != kindbottles);
    shown("logsavedata", kind == kindlog);
    shown("logspan", kind != kindbottles);
    shown("logfrom", kind != kindbottles && e.page.getvalue("logspan_range"));
    shown("logrefresh", e.values.connectedview);
    e.page.hide("diagram");
}

void refreshview(pageevent& e);

// Fetches the days of the memory shown; `thenview`: the view of the newest day follows.
void filldatelist(pageevent& e, bool thenview) {
    using list = cmd::getdatalist::list;
    const list which = e.values.memorykind == kindbottles
                           ? (e.values.offlineopen ? list::bottles : list::bottleswithcurrent)
                           : list::days;
    const uint64_t asked = ++e.values.memorylistasked;
    e.values.memorylistpending = true;
    e.values.memoryviewafterlist = e.values.memoryviewafterlist || thenview;
    later(e, workers::datamanager().post(cmd::getdatalist {which}),
          [asked](pageevent& e, const std::optional<std::string>& days) {
              if (asked != e.values.memorylistasked) return;  // a newer list is on its way
              e.values.memorylistpending = false;
              e.page.clearentries("logdate");
              e.page.setentries("logdate", shownlist(days.value_or(std::string()), e.session.languageindex));
              e.page.setindex("logdate", 0);
              if (e.values.memorykind != kindbottles) {
                  e.page.clearentries("logdatefrom");
                  e.page.setentries("logdatefrom", shownlist(days.value_or(std::string()), e.session.languageindex));
                  e.page.setindex("logdatefrom", 0);
              }
              e.values.connectedview ? e.page.show("logrefresh") : e.page.hide("logrefresh");
              if (e.values.memoryviewafterlist) {
                  e.values.memoryviewafterlist = false;
                  refreshview(e);
              }
          });
}

// A memfile name of this request's own for the diagram.
std::string picturename() {
    static std::atomic<uint32_t> next{0};
    return "diagram_view_" + std::to_string(++next) + ".png";
}

// A view's answer: the heading, the fragment and the diagram drawn into `picture`.
void showview(pageevent& e, reportrequest& rq, bool diagram, const std::string& picture,
              const std::optional<cmd::reportanswer>& fragment) {
    rq.made = clocknow();
    rq.language = e.session.languageindex;  // for the heading; the fragment is translated with the page
    e.page.settext("logmemhead", reportheading(currentdeviceserial(), currentdevicename(), rq));
    const bool data = fragment && !fragment->text.empty();
    e.page.settext("logmem", data ? fragment->text : std::string("|Keine Daten.|"));
    image im;
    if (diagram && data && fragment->drawn && memfiles().exists(picture) && im.loadmemfile(picture)) {
        e.page.setpicture("diagram", im);
        e.page.show("diagram");
    } else {
        e.page.hide("diagram");
    }
}

// The request of the chosen view and day; its format is the caller's.
reportrequest viewrequest(pageevent& e, const viewrow& row, const selectedday& d, int days) {
    const int kind = row.kind;
    reportrequest rq;
    rq.kind = row.report;
    rq.day = d.day, rq.month = d.month, rq.year = d.year;
    rq.days = days;
    if (kind == kindbottles) {
        rq.hour = d.hour, rq.minute = d.minute, rq.second = d.second;
        rq.current = d.current;
    } else {
        rq.reverse = e.values.logreverse;
    }
    if (kind == kindlog || kind == kindtemp) rq.filter = filtermask(e, kind);
    return rq;
}

void refreshview(pageevent& e) {
    // The view is of a day of the list: a list on its way is waited for.
    if (e.values.memorylistpending) {
        e.values.memoryviewafterlist = true;
        return;
    }
    const int kind = e.values.memorykind == 0 ? kindlog : e.values.memorykind;
    const viewrow& row = rowofkind(kind);
    const bool bottles = kind == kindbottles;
    auto d = selected(e, bottles);
    if (!d) return;
    const int days = chosenspan(e, *d, bottles);
    reportrequest rq = viewrequest(e, row, *d, days);
    const uint64_t asked = ++e.values.memoryviewasked;
    e.page.settext("logmemhead", makingview);

    if (e.page.getvalue("logview_pdf")) {
        e.page.hide("logmem");
        e.page.hide("diagram");
        e.page.show("logmempdf");
        rq.format = reportformat::pdf;
        rq.language = e.session.languageindex;
        later(e, postreport(rq), [asked](pageevent& e, const std::optional<cmd::reportanswer>& file) {
            if (asked != e.values.memoryviewasked) return;  // a newer view is on its way
            e.page.settext("logmempdf", file ? file->text : std::string());
            e.page.settext("logmemhead", "");
            e.page.settext("logmem", "");
        });
        return;
    }
    e.page.hide("logmempdf");
    e.page.show("logmem");
    rq.format = reportformat::html;
    const bool diagram = kind == kindtemp || kind == kindflow || kind == kindvoltage;
    const std::string picture = diagram ? picturename() : std::string();
    if (diagram) rq.language = e.session.languageindex;  // the legend's
    later(e, postreport(rq, picture),
          [asked, rq, diagram, picture](pageevent& e, const std::optional<cmd::reportanswer>& fragment) mutable {
              if (asked == e.values.memoryviewasked) showview(e, rq, diagram, picture, fragment);
              if (diagram) memfiles().remove(picture);
          });
}

// Which file a save button asks for.
enum class savedfile { xls, csv, datacsv };

void exportfile(pageevent& e, savedfile file) {
    const bool csv = file != savedfile::xls;
    const int kind = e.values.memorykind == 0 ? kindlog : e.values.memorykind;
    const viewrow& row = rowofkind(kind);
    const bool bottles = kind == kindbottles;
    auto d = selected(e, bottles);
    if (!d || !exportable(*d, bottles)) return;
    const int days = chosenspan(e, *d, bottles);
    if (file == savedfile::datacsv && kind != kindlog) return;
    reportrequest rq = viewrequest(e, row, *d, days);
    rq.format = file == savedfile::xls ? reportformat::xls : file == savedfile::csv ? reportformat::csv : reportformat::datacsv;
    rq.language = e.session.languageindex;
    if (!bottles) rq.filter = filtermask(e, kind);  // the files take the boxes' mask as it is
    rq.semicolon = csv && e.page.getvalue("logcsv_semicolon");
    later(e, postreport(rq), [](pageevent& e, const std::optional<cmd::reportanswer>& saved) {
        if (saved && !saved->text.empty()) e.session.download(saved->text);
    });
}

void entermemory(pageevent& e) {
    const std::string_view view = e.second();
    e.values.memorykind = kindlog;
    for (const viewrow& r : views)
        if (view == r.view) e.values.memorykind = r.kind;
    if (view.empty()) choosemenu(e.session, "memory:log");
    showcontrols(e);
    filldatelist(e, true);
}

void sort(pageevent& e, bool newest) {
    e.values.logreverse = newest;
    newest ? e.page.hide("logsorting") : e.page.show("logsorting");
    newest ? e.page.show("logsorting1") : e.page.hide("logsorting1");
    refreshview(e);
}

}  // namespace

void registermemorypage(pagetable& t) {
    t.add(pageroute::menu, "memory", entermemory);
    t.add(pageroute::created, "logdate", [](pageevent& e) { filldatelist(e, false); });
    // The page's objects exist only after the menu chose it: their states are set again here.
    t.add(pageroute::created, "logmem", [](pageevent& e) {
        showcontrols(e);
        refreshview(e);
    });
    for (const char* box :
         {"logdate", "logdatefrom", "logprg", "logprgpar", "logerr", "logsys", "logitemp", "logotemp", "logpt1000"})
        t.add(pageroute::changed, box, refreshview);
    t.addprefix(pageroute::changed, "logspan_", [](pageevent& e) {
        e.page.getvalue("logspan_range") ? e.page.show("logfrom") : e.page.hide("logfrom");
        refreshview(e);
    });
    t.addprefix(pageroute::changed, "logview_", refreshview);
    t.add(pageroute::doubleclick, "logdate", refreshview);
    t.add(pageroute::pressed, "logsorting", [](pageevent& e) { sort(e, true); });
    t.add(pageroute::pressed, "logsorting1", [](pageevent& e) { sort(e, false); });
    t.add(pageroute::pressed, "logrefresh", [](pageevent&) { linkview::reload(); });
    t.add(pageroute::pressed, "logsavexls", [](pageevent& e) { exportfile(e, savedfile::xls); });
    t.add(pageroute::pressed, "logsavecsv", [](pageevent& e) { exportfile(e, savedfile::csv); });
    t.add(pageroute::pressed, "logsavedatacsv", [](pageevent& e) { exportfile(e, savedfile::datacsv); });
    t.afteranytimer([](pageevent& e) {
        if (e.currentpagename() != "memory") return;
        // Each session has its own marks: every open memory page follows a reload.
        const bool reloaded = linkview::reloadedsince(e.values.reloadseen);
        const bool ftp = datamanagerstate().newftpdata.changedsince(e.values.ftpdataseen);
        if (reloaded || ftp) filldatelist(e, reloaded);
    });
}

}  // namespace velt
