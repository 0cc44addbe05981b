#include "app/fleetpage.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "app/fleetreasons.h"
#include "app/pageinput.h"
#include "app/pagedispatch.h"
#include "collector/collector.h"
#include "collector/schedule.h"
#include "foundation/changemark.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "webui/webmenu.h"
#include "webui/websession.h"

namespace velt {

namespace {

// How often a shown table is built again without a change of its own (times of day move, the
// collector's state moves); a change made from any page shows at the next timer event.
constexpr uint32_t fleetrefreshms = 1000;

changemark& fleetchanges() {
    static changemark m;
    return m;
}

int64_t unixmsnow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The columns' heads (translatable), their widths in pixels at the table's 12 px font (0: the
// rest of the table) and whether their cells are numbers (right-aligned). The widths hold the
// longest usual cell and head (heads may take two lines; a soft hyphen splits a long German
// word) in both languages, so 200 rows fit a 1280 pixel wide window without a horizontal
// scroll bar. They go to the page in em, so that the smaller font of a narrower window (the
// desktop's) makes the columns narrower too; the actions' pictures keep their size.
struct columnhead {
    const char* title;
    const char* tooltip;
    int width;
    bool number;
};
constexpr columnhead columnheads[fleetcolumns] = {
    {"|Name|", "|Gerätename|", 0, false},
    {"|Seriennr.|", "|Seriennummer|", 66, false},
    {"|Adresse|", "|Adresse der Verbindung|", 120, false},
    {"|Zeitplan|", "|Abholintervall|", 66, false},
    {"|Letzter Versuch|", "|Beginn der letzten Abholung|", 50, false},
    {"|Ergebnis|", "|Ergebnis der letzten Abholung; der Grund steht darunter|", 108, false},
    {"|Letzter Erfolg|", "|Ende der letzten erfolgreichen Abholung|", 50, false},
    {"|Nächster Versuch|", "|Nächste geplante Abholung|", 54, false},
    {"|Fehl&shy;versuche|", "|Fehlversuche seit dem letzten Erfolg|", 56, true},
    {"|Neu|", "|Neue Ereignisse der letzten Abholung|", 36, true},
    {"|Akku V|", "|Letzte Batteriespannung|", 46, true},
    {"|Innen °C|", "|Letzte Innentemperatur|", 42, true},
    {"|Flaschen|", "|Gefüllte Flaschen des aktuellen Satzes|", 54, true},
    {"|Geräte&shy;fehler|", "|Gerätefehler seit dem letzten Ansehen|", 46, true},
};
constexpr int actionswidth = 58;  // pixels whatever the font: three 16-pixel pictures
constexpr double fontpixels = 12;
// The cells before the result: the line with the reason starts below it.
constexpr int cellsbeforeresult = int(fleetcolumn::reason);

std::string resulttext(const collectstate& c) {
    if (c.running) return "|läuft|";
    if (c.lastresult == "ok") return "|erfolgreich|";
    if (c.lastresult == "failed") return "|fehlgeschlagen|";
    if (c.lastresult == "refused") return "|abgewiesen|";
    if (c.lastresult == "timeout") return "|Zeitüberschreitung|";
    if (c.lastresult == "crashed") return "|abgestürzt|";
    if (c.lastresult == "skipped") return "|übersprungen|";
    return shown(c.lastresult);
}

// Results in the order the column sorts them: success first, then the milder outcomes.
int resultrank(const collectstate& c) {
    static constexpr std::string_view order[] = {"ok", "skipped", "refused", "failed", "timeout", "crashed"};
    for (int i = 0; i < int(std::size(order)); ++i)
        if (c.lastresult == order[i]) return i;
    return int(std::size(order));
}

int schedulerank(const collectstate& c) { return !c.known ? 3 : c.paused ? 1 : !c.scheduled ? 2 : 0; }

std::string scheduletext(const collectstate& c) {
    if (!c.known) return "-";
    if (c.paused) return "|angehalten|";
    if (!c.scheduled) return "|aus|";
    // The interval in the language-neutral short form; the whole text as tooltip.
    return c.intervalseconds ? collector::durationtext(c.intervalseconds) : shown(c.schedule);
}

std::string scheduletip(const collectstate& c) {
    if (!c.known || !c.intervalseconds) return "";
    return "|alle| " + collector::durationtext(c.intervalseconds) + " |ab| " + collector::basetext(std::time_t(c.base));
}

// A time cell: the time of day when it is today, else the day (the whole time as tooltip).
void timecell(std::string& out, int64_t unixms, int64_t nowms, const char* cls = "") {
    const std::string full = shorttime(unixms, nowms);
    const size_t space = full.find(' ');
    const std::string cell = space == std::string::npos ? full : full.substr(0, space);
    appendf(out, "<td class=\"%s\" title=\"%s\">%s</td>", cls, full.c_str(), cell.c_str());
}

// A row's action: a picture link that sends the command with the row's position.
void action(std::string& out, const char* verb, const char* tooltip, const char* picture, size_t row) {
    appendf(out,
            "<a href=\"#\" title=\"%s\" onclick=\"get('li_fleetcmd:%s %zu');return false;\"><img src=\"%s\" "
            "width=\"16\" height=\"16\" alt=\"%s\"></a>",
            tooltip, verb, row, picture, tooltip);
}

}  // namespace

// Texts in the order a person expects: runs of digits by their value ("Werk 9" before
// "Werk 10"), the rest byte by byte.
int naturalcompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            size_t di = ei, dj = ej;
            while (di < a.size() && digit(a[di])) ++di;
            while (dj < b.size() && digit(b[dj])) ++dj;
            if (di - ei != dj - ej) return di - ei < dj - ej ? -1 : 1;
            if (int c = a.substr(ei, di - ei).compare(b.substr(ej, dj - ej)); c != 0) return c < 0 ? -1 : 1;
            i = di;
            j = dj;
            continue;
        }
        if (a[i] != b[j]) return uint8_t(a[i]) < uint8_t(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

void sortfleetrows(std::vector<fleetrow>& rows, fleetcolumn by, bool descending) {
    auto less = [by](const fleetrow& a, const fleetrow& b) -> int {  // -1, 0, 1; missing last
        auto cmp = [](const auto& x, const auto& y) {
            if constexpr (std::is_convertible_v<decltype(x), std::string_view>) return naturalcompare(x, y);
            else return x < y ? -1 : (y < x ? 1 : 0);
        };
        const collectstate &ca = a.collect, &cb = b.collect;
        const devicefacts &fa = a.facts, &fb = b.facts;
        switch (by) {
        case fleetcolumn::name: return cmp(a.name, b.name);
        case fleetcolumn::serial: return cmp(a.serial, b.serial);
        case fleetcolumn::address: return cmp(a.address, b.address);
        case fleetcolumn::schedule:  // running schedules by their interval, then paused ones, then off
            if (int c = cmp(schedulerank(ca), schedulerank(cb)); c != 0) return c;
            return cmp(ca.intervalseconds, cb.intervalseconds);
        case fleetcolumn::lastattempt: return cmp(ca.lastattempt, cb.lastattempt);
        case fleetcolumn::reason:
            if (int c = cmp(resultrank(ca), resultrank(cb)); c != 0) return c;
            return cmp(ca.lastreason, cb.lastreason);
        case fleetcolumn::lastsuccess: return cmp(ca.lastsuccess, cb.lastsuccess);
        case fleetcolumn::nextattempt: return cmp(ca.nextattempt, cb.nextattempt);
        case fleetcolumn::failures: return cmp(ca.consecutivefailures, cb.consecutivefailures);
        case fleetcolumn::newevents: return cmp(ca.newevents, cb.newevents);
        case fleetcolumn::battery: return cmp(fa.batteryhundredths.value_or(0), fb.batteryhundredths.value_or(0));
        case fleetcolumn::temperature: return cmp(fa.insidehundredths.value_or(0), fb.insidehundredths.value_or(0));
        case fleetcolumn::bottles: return cmp(fa.bottlesfilled, fb.bottlesfilled);
        case fleetcolumn::errors: return cmp(fa.errors, fb.errors);
        }
        return 0;
    };
    auto missing = [by](const fleetrow& r) {
        switch (by) {
        case fleetcolumn::lastattempt: return r.collect.lastattempt <= 0;
        case fleetcolumn::lastsuccess: return r.collect.lastsuccess <= 0;
        case fleetcolumn::nextattempt: return r.collect.nextattempt <= 0;
        case fleetcolumn::newevents: return r.collect.newevents < 0;
        case fleetcolumn::battery: return !r.facts.batteryhundredths;
        case fleetcolumn::temperature: return !r.facts.insidehundredths;
        case fleetcolumn::reason: return r.collect.lastresult.empty();
        default: return false;
        }
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const fleetrow& a, const fleetrow& b) {
        const bool ma = missing(a), mb = missing(b);
        if (ma != mb) return mb;
        const int c = ma ? 0 : less(a, b);
        if (c != 0) return descending ? c > 0 : c < 0;
        const int n = naturalcompare(a.name, b.name);
        return n != 0 ? n < 0 : naturalcompare(a.address, b.address) < 0;
    });
}

std::string fleettablehtml(const std::vector<fleetrow>& rows, const fleettableview& view) {
    std::string out = "<table class=\"fleet\"><colgroup>";
    for (const columnhead& c : columnheads) {
        if (c.width) appendf(out, "<col style=\"width:%.2fem\">", c.width / fontpixels);
        else out += "<col>";
    }
    appendf(out, "<col style=\"width:%dpx\"></colgroup>\n<thead><tr>", actionswidth);
    for (int i = 0; i < fleetcolumns; ++i) {
        const columnhead& c = columnheads[i];
        const bool sorted = int(view.sort) == i;
        appendf(out, "<th class=\"%s%s\" title=\"%s\" onclick=\"get('li_fleetcmd:sort %d')\">%s%s</th>",
                c.number ? "num" : "", sorted ? " sorted" : "", c.tooltip, i, c.title,
                sorted ? (view.descending ? "<span class=\"arrow\">&#9660;</span>" : "<span class=\"arrow\">&#9650;</span>") : "");
    }
    out += "<th>|Aktionen|</th></tr></thead>\n";
    // One body per sampler: its row, and below it a line with the reason of its last result
    // (or its clock found off), so that the reason is read whole, at a glance.
    for (size_t i = 0; i < rows.size(); ++i) {
        const fleetrow& r = rows[i];
        const collectstate& c = r.collect;
        const devicefacts& f = r.facts;
        const bool failing = rowfailing(r), low = rowbatterylow(r, view.batterylow);
        std::string cls = failing ? "failing" : "";
        if (c.running) cls += cls.empty() ? "running" : " running";
        appendf(out, "<tbody class=\"%s\"><tr>", cls.c_str());
        // Name and serial: the device's own texts, escaped; the full text as tooltip.
        const std::string name = r.name.empty() ? "-" : shown(r.name);
        appendf(out, "<td class=\"nm\" title=\"%s\">%s</td>", name.c_str(), name.c_str());
        const std::string serial = r.serial.empty() ? "-" : shown(r.serial);
        appendf(out, "<td title=\"%s\">%s</td>", serial.c_str(), serial.c_str());
        const std::string address = shown(r.address);
        appendf(out, "<td title=\"%s\">%s</td>", address.c_str(), address.c_str());
        appendf(out, "<td title=\"%s\">%s</td>", scheduletip(c).c_str(), scheduletext(c).c_str());
        // The last attempt's start (violet when the clock was found off) and its result.
        timecell(out, c.lastattempt, view.nowms, c.clockoff ? "clockoff" : "");
        const std::string reason = c.lastreason.empty() ? "" : shownreason(c.lastreason);
        if (c.lastattempt > 0 || c.running)
            appendf(out, "<td class=\"res%s\" title=\"%s\">%s</td>", failing ? " bad" : (c.lastresult == "ok" ? " ok" : ""),
                    reason.c_str(), resulttext(c).c_str());
        else
            out += "<td class=\"res\">-</td>";
        timecell(out, c.lastsuccess, view.nowms);
        if (c.running) out += "<td>|jetzt|</td>";
        else timecell(out, c.nextattempt, view.nowms);
        appendf(out, "<td class=\"num%s\">%d</td>", failing ? " bad" : "", c.consecutivefailures);
        appendf(out, "<td class=\"num\">%s</td>", c.newevents < 0 ? "-" : std::to_string(c.newevents).c_str());
        appendf(out, "<td class=\"num%s\">%s</td>", low ? " low" : "",
                f.batteryhundredths ? hundredthstext(*f.batteryhundredths).c_str() : "-");
        appendf(out, "<td class=\"num\">%s</td>", f.insidehundredths ? hundredthstext(*f.insidehundredths).c_str() : "-");
        if (f.bottlesinset) appendf(out, "<td class=\"num\">%d/%d</td>", f.bottlesfilled, f.bottlesinset);
        else out += "<td class=\"num\">-</td>";
        if (f.errors > 0)
            appendf(out,
                    "<td class=\"num errs\"><a href=\"#\" title=\"|als gesehen markieren|\" "
                    "onclick=\"get('li_fleetcmd:seen %zu');return false;\">%d &#10003;</a></td>",
                    i, f.errors);
        else out += "<td class=\"num\">0</td>";
        // Actions: collect now, pause or resume, the schedule.
        out += "<td class=\"act\">";
        if (c.known) {
            action(out, "now", "|jetzt abholen|", "fleet_now.png", i);
            if (c.paused) action(out, "resume", "|fortsetzen|", "fleet_resume.png", i);
            else action(out, "pause", "|anhalten|", "fleet_pause.png", i);
            action(out, "edit", "|Zeitplan bearbeiten|", "fleet_edit.png", i);
        }
        out += "</td></tr>";
        std::string why = reason;
        if (c.clockoff && c.clockdifference) {
            if (!why.empty()) why += " &middot; ";
            appendf(why, "<span class=\"clockoff\">|Uhr des Geräts weicht ab um| %lld s</span>",
                    static_cast<long long>(*c.clockdifference));
        }
        if (!why.empty())
            appendf(out, "<tr class=\"why\"><td class=\"nm\" colspan=\"%d\"></td><td colspan=\"%d\">%s</td></tr>",
                    cellsbeforeresult, fleetcolumns + 1 - cellsbeforeresult, why.c_str());
        out += "</tbody>\n";
    }
    if (rows.empty())
        appendf(out, "<tbody><tr><td colspan=\"%d\" class=\"empty\">|Noch keine bekannten TCP-Verbindungen. Probenehmer auf der Seite Verbindung über TCP verbinden, dann erscheinen sie hier.|</td></tr></tbody>\n",
                fleetcolumns + 1);
    out += "</table>";
    return out;
}

std::string fleetsummaryhtml(const std::vector<fleetrow>& rows, int32_t batterylow) {
    size_t failing = 0, low = 0, clockoff = 0, running = 0, paused = 0, errors = 0;
    for (const fleetrow& r : rows) {
        failing += rowfailing(r);
        low += rowbatterylow(r, batterylow);
        clockoff += r.collect.clockoff;
        running += r.collect.running;
        paused += r.collect.paused;
        errors += r.facts.errors > 0;
    }
    std::string out;
    appendf(out, "<b>%zu</b> |Probenehmer| &nbsp; ", rows.size());
    // A count in its colour only when there is something to see.
    auto chip = [&out](const char* cls, size_t n, const std::string& what) {
        appendf(out, "<span class=\"chip %s\">%zu %s</span> ", n ? cls : "", n, what.c_str());
    };
    chip("failing", failing, "|mit Fehlversuchen|");
    chip("low", low, "|Akku schwach| (&lt; " + hundredthstext(batterylow) + " V)");
    chip("clockoff", clockoff, "|Uhr falsch|");
    chip("errs", errors, "|mit Gerätefehlern|");
    chip("running", running, "|laufen gerade|");
    chip("", paused, "|angehalten|");
    return out;
}

namespace {

collector::collector* running() {
    collector::collector* c = collector::programcollector();
    if (!c) statusmessages().add("|Der Sammelbetrieb läuft in diesem Programm nicht.|");
    return c;
}

// The table and the line above it as a session's page shows them, with its rows' addresses.
struct builtpage {
    std::string table, summary;
    std::vector<std::string> addresses;
};

builtpage buildpage(const fleetpagestate& v) {
    std::vector<fleetrow> rows = fleetrows(appdatadir());
    sortfleetrows(rows, fleetcolumn(v.sort), v.descending);
    fleettableview view;
    view.sort = fleetcolumn(v.sort);
    view.descending = v.descending;
    view.batterylow = batterylowsetting();
    view.nowms = unixmsnow();
    builtpage b;
    b.table = fleettablehtml(rows, view);
    b.summary = fleetsummaryhtml(rows, view.batterylow);
    for (const fleetrow& r : rows) b.addresses.push_back(r.address);
    return b;
}

void showtable(pageevent& e, bool force) {
    fleetpagestate& v = e.values.fleet;
    const uint32_t now = msnow();
    const bool changed = fleetchanges().changedsince(v.changeseen);
    if (!force && !changed && v.builtms != 0 && now - v.builtms < fleetrefreshms) return;
    v.builtms = now == 0 ? 1 : now;
    builtpage b = buildpage(v);
    // Only what the browser has is remembered as shown: before the page's objects are declared
    // (the page was just chosen), their creation fills them.
    if (!e.page.exists("fleettable")) return;
    v.addresses = std::move(b.addresses);
    if (b.table != v.tableshown) {
        e.page.settext("fleettable", b.table);
        v.tableshown = std::move(b.table);
    }
    if (b.summary != v.summaryshown) {
        e.page.settext("fleetsummary", b.summary);
        v.summaryshown = std::move(b.summary);
    }
}

// A part of the page being declared (first shown, or the page built again): it gets the table
// as it is now, before it is drawn.
void createdpart(pageevent& e) {
    webobject* o = e.object();
    if (!o) return;
    fleetpagestate& v = e.values.fleet;
    builtpage b = buildpage(v);
    if (e.name() == "fleettable") {
        v.addresses = std::move(b.addresses);
        v.tableshown = std::move(b.table);
        o->settext("html", v.tableshown);
    } else {
        v.summaryshown = std::move(b.summary);
        o->settext("html", v.summaryshown);
    }
}

// The address of the row at a shown position; empty when the table changed under the click.
std::string addressat(pageevent& e, std::string_view index) {
    char* end = nullptr;
    const std::string i(index);
    const unsigned long n = std::strtoul(i.c_str(), &end, 10);
    if (i.empty() || *end || n >= e.values.fleet.addresses.size()) return {};
    return e.values.fleet.addresses[n];
}

void fillschedule(pageevent& e, const collector::schedule& s) {
    e.page.setvalue("fleeton", s.on ? 1 : 0);
    e.page.settext("fleetbase", collector::basetext(s.base));
    e.page.settext("fleetinterval", collector::durationtext(s.intervalseconds));
    e.page.settext("fleetretries", std::to_string(s.retries));
    e.page.settext("fleetretry", collector::durationtext(s.retryseconds));
    e.page.settext("fleetsecondary", s.secondaryseconds ? collector::durationtext(s.secondaryseconds) : "0");
}

void openeditor(pageevent& e, const std::string& address) {
    collector::collector* c = running();
    if (!c) return;
    e.values.fleet.editing = address;
    if (address.empty()) {
        fillschedule(e, c->defaults());
        e.page.settext("fleeteditwhat", "|Vorgabe für neue Verbindungen|");
        e.page.hide("fleetsave");
    } else {
        for (const collector::connectionstate& s : c->states()) {
            if (s.address != address) continue;
            fillschedule(e, s.plan);
            // The name its folder gives when its collections have not told it yet.
            std::string name = s.name;
            if (name.empty())
                for (const fleetrow& r : fleetrows(appdatadir()))
                    if (r.address == address) name = r.name;
            std::string what = shown(name.empty() ? s.address : name + " (" + s.address + ")");
            e.page.settext("fleeteditwhat", what);
        }
        e.page.show("fleetsave");
    }
    e.page.show("fleeteditor");
}

// The editor's inputs as a schedule; none (with a message naming the field) when one is wrong.
std::optional<collector::schedule> editedschedule(pageevent& e) {
    collector::schedule s;
    s.on = e.page.getvalue("fleeton") != 0;
    auto base = collector::parsebase(trimmed(pageinput(e.page, "fleetbase")));
    if (!base) {
        statusmessages().add("|Zeitplan nicht gespeichert: Startzeit bitte als JJJJ-MM-TT HH:MM angeben.|");
        return std::nullopt;
    }
    s.base = *base;
    auto duration = [&](const char* field, uint32_t& out, bool zeroallowed) {
        std::string text = trimmed(pageinput(e.page, field));
        if (zeroallowed && text == "0") {
            out = 0;
            return true;
        }
        auto d = collector::parseduration(text);
        if (!d) return false;
        out = *d;
        return true;
    };
    if (!duration("fleetinterval", s.intervalseconds, false) || !duration("fleetretry", s.retryseconds, false) ||
        !duration("fleetsecondary", s.secondaryseconds, true)) {
        statusmessages().add("|Zeitplan nicht gespeichert: Zeiten bitte als Zahl mit s, m, h oder d angeben (15m, 1h, 1d).|");
        return std::nullopt;
    }
    const std::string retries = trimmed(pageinput(e.page, "fleetretries"));
    char* end = nullptr;
    const unsigned long n = std::strtoul(retries.c_str(), &end, 10);
    if (retries.empty() || *end || n > collector::maxretries) {
        statusmessages().add("|Zeitplan nicht gespeichert: Wiederholungen bitte als Zahl von 0 bis 100 angeben.|");
        return std::nullopt;
    }
    s.retries = uint32_t(n);
    if (std::string fault = collector::schedulefault(s); !fault.empty()) {
        statusmessages().add("|Zeitplan nicht gespeichert:| %s", shown(fault).c_str());
        return std::nullopt;
    }
    return s;
}

void saveschedule(pageevent& e, int which) {  // 0 this connection, 1 the defaults, 2 every connection
    collector::collector* c = running();
    if (!c) return;
    auto s = editedschedule(e);
    if (!s) return;
    bool ok = false;
    if (which == 0 && !e.values.fleet.editing.empty()) ok = c->setschedule(e.values.fleet.editing, *s);
    else if (which == 1) ok = c->setdefaults(*s);
    else if (which == 2) ok = c->applytoall(*s);
    if (!ok) {
        statusmessages().add("|Zeitplan nicht gespeichert.|");
        return;
    }
    statusmessages().add(which == 0 ? "|Zeitplan gespeichert.|"
                                    : (which == 1 ? "|Vorgabe für neue Verbindungen gespeichert.|"
                                                  : "|Zeitplan für alle Verbindungen übernommen.|"));
    fleetchanges().note();
}

void markseen(pageevent& e, const std::string& address) {
    for (const fleetrow& r : fleetrows(appdatadir())) {
        if (r.address != address || r.serial.empty()) continue;
        if (!fleetseen().set(r.serial, r.facts.lasterror))
            statusmessages().add("|Konnte die Datei fleetseen nicht schreiben.|");
        fleetchanges().note();
    }
}

// A command of the table: "sort N", or an action and a row's shown position.
void tablecommand(pageevent& e) {
    const std::string cmd = trimmed(pageinput(e.page, "fleetcmd"));
    const size_t space = cmd.find(' ');
    const std::string verb = cmd.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : cmd.substr(space + 1);
    fleetpagestate& v = e.values.fleet;
    if (verb == "sort") {
        const int col = std::atoi(arg.c_str());
        if (col < 0 || col >= fleetcolumns) return;
        v.descending = v.sort == col ? !v.descending : false;
        v.sort = col;
        showtable(e, true);
        return;
    }
    const std::string address = addressat(e, arg);
    if (address.empty()) return;
    if (verb == "seen") {
        markseen(e, address);
    } else if (verb == "edit") {
        openeditor(e, address);
        return;
    } else if (collector::collector* c = running()) {
        bool ok = false;
        if (verb == "now") ok = c->collectnow(address);
        else if (verb == "pause") ok = c->pause(address);
        else if (verb == "resume") ok = c->resume(address);
        if (!ok) statusmessages().add("|Verbindung nicht gefunden:| %s", shown(address).c_str());
        fleetchanges().note();
    }
    showtable(e, true);
}

void allcommand(pageevent& e, int what) {  // 0 collect now, 1 pause, 2 resume
    collector::collector* c = running();
    if (!c) return;
    if (what == 0 && c->collectnow("")) statusmessages().add("|Alle Probenehmer werden jetzt abgeholt.|");
    if (what == 1 && c->pause("")) statusmessages().add("|Alle Zeitpläne angehalten.|");
    if (what == 2 && c->resume("")) statusmessages().add("|Alle Zeitpläne fortgesetzt.|");
    fleetchanges().note();
    showtable(e, true);
}

}  // namespace

void registerfleetpage(pagetable& t) {
    t.add(pageroute::timer, "fleettable", [](pageevent& e) { showtable(e, false); });
    t.add(pageroute::created, "fleettable", createdpart);
    t.add(pageroute::created, "fleetsummary", createdpart);
    t.add(pageroute::menu, "fleet", [](pageevent& e) { showtable(e, true); });
    t.add(pageroute::changed, "fleetcmd", tablecommand);
    t.add(pageroute::pressed, "fleetcollectall", [](pageevent& e) { allcommand(e, 0); });
    t.add(pageroute::pressed, "fleetpauseall", [](pageevent& e) { allcommand(e, 1); });
    t.add(pageroute::pressed, "fleetresumeall", [](pageevent& e) { allcommand(e, 2); });
    t.add(pageroute::pressed, "fleetdefaults", [](pageevent& e) { openeditor(e, ""); });
    t.add(pageroute::pressed, "fleetsave", [](pageevent& e) { saveschedule(e, 0); });
    t.add(pageroute::pressed, "fleetsavedefaults", [](pageevent& e) { saveschedule(e, 1); });
    t.add(pageroute::pressed, "fleetsaveall", [](pageevent& e) { saveschedule(e, 2); });
    t.add(pageroute::pressed, "fleetclose", [](pageevent& e) {
        e.values.fleet.editing.clear();
        e.page.hide("fleeteditor");
    });
}

}  // namespace velt
