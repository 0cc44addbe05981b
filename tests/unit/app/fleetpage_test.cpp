// The fleet table: its order for every column, and what its HTML marks (colours, escaping).
#include <gtest/gtest.h>

#include "app/fleetpage.h"
#include "app/fleetreasons.h"

namespace velt {
namespace {

fleetrow row(std::string name, std::string address) {
    fleetrow r;
    r.name = std::move(name);
    r.address = std::move(address);
    r.collect.known = true;
    return r;
}

std::vector<std::string> names(const std::vector<fleetrow>& rows) {
    std::vector<std::string> out;
    for (const fleetrow& r : rows) out.push_back(r.name);
    return out;
}

TEST(fleettable, naturalorder) {
    struct c { const char *a, *b; int want; };
    for (const c& t : {c{"Werk 9", "Werk 10", -1}, c{"Werk 10", "Werk 9", 1}, c{"Werk 007", "Werk 7", 0},
                       c{"A", "B", -1}, c{"Werk", "Werk 1", -1}, c{"10.0.0.9:23", "10.0.0.10:23", -1},
                       c{"", "", 0}})
        EXPECT_EQ(naturalcompare(t.a, t.b), t.want) << t.a << " / " << t.b;
}

TEST(fleettable, sortsbyeverycolumnwithmissingvalueslast) {
    std::vector<fleetrow> base = {row("Werk 10", "b"), row("Werk 9", "a"), row("Werk 2", "c")};
    base[0].facts.batteryhundredths = 1200;
    base[2].facts.batteryhundredths = 1100;  // Werk 9 has none
    base[0].collect.consecutivefailures = 3;
    base[1].collect.consecutivefailures = 1;
    base[1].collect.lastsuccess = 5000;
    base[2].collect.lastsuccess = 9000;
    // Schedules by their interval (not by their text: "1d" before "15m"), paused ones after.
    for (fleetrow& r : base) r.collect.scheduled = true;
    base[0].collect.intervalseconds = 86400;
    base[1].collect.intervalseconds = 900;
    base[2].collect.intervalseconds = 60;
    base[2].collect.paused = true;
    struct c { fleetcolumn by; bool desc; std::vector<std::string> want; };
    for (const c& t : {c{fleetcolumn::name, false, {"Werk 2", "Werk 9", "Werk 10"}},
                       c{fleetcolumn::name, true, {"Werk 10", "Werk 9", "Werk 2"}},
                       c{fleetcolumn::address, false, {"Werk 9", "Werk 10", "Werk 2"}},
                       c{fleetcolumn::battery, false, {"Werk 2", "Werk 10", "Werk 9"}},
                       c{fleetcolumn::battery, true, {"Werk 10", "Werk 2", "Werk 9"}},
                       c{fleetcolumn::failures, true, {"Werk 10", "Werk 9", "Werk 2"}},
                       c{fleetcolumn::lastsuccess, true, {"Werk 2", "Werk 9", "Werk 10"}},
                       c{fleetcolumn::lastsuccess, false, {"Werk 9", "Werk 2", "Werk 10"}},
                       c{fleetcolumn::schedule, false, {"Werk 9", "Werk 10", "Werk 2"}}}) {
        std::vector<fleetrow> rows = base;
        sortfleetrows(rows, t.by, t.desc);
        EXPECT_EQ(names(rows), t.want) << int(t.by) << (t.desc ? " descending" : "");
    }
}

TEST(fleettable, marksstatesandescapesdevicetexts) {
    std::vector<fleetrow> rows = {row("<b>Werk</b> |1|", "10.0.0.1:23"), row("Werk 2", "10.0.0.2:23")};
    rows[0].collect.consecutivefailures = 2;
    rows[0].collect.lastresult = "timeout";
    rows[0].collect.lastreason = "no answer from <device>";
    rows[0].collect.lastattempt = 1000;
    rows[1].facts.batteryhundredths = 1149;
    rows[1].collect.clockoff = true;
    rows[1].collect.lastattempt = 1000;
    rows[1].facts.errors = 2;
    fleettableview view;
    const std::string html = fleettablehtml(rows, view);
    EXPECT_NE(html.find("<tbody class=\"failing\">"), std::string::npos);
    EXPECT_NE(html.find("class=\"num low\">11.49<"), std::string::npos);
    EXPECT_NE(html.find("class=\"clockoff\""), std::string::npos);
    EXPECT_NE(html.find("get('li_fleetcmd:seen 1')"), std::string::npos);
    EXPECT_NE(html.find("get('li_fleetcmd:now 0')"), std::string::npos);
    EXPECT_NE(html.find("|Zeitüberschreitung|"), std::string::npos);
    // The reason in a line of its own below the row, as it came when it is not a known sentence.
    EXPECT_NE(html.find("<tr class=\"why\"><td class=\"nm\" colspan=\"5\"></td><td colspan=\"10\">no answer from &lt;device&gt;</td></tr>"),
              std::string::npos);
    // Texts from devices and reads never become markup or translation marks.
    EXPECT_EQ(html.find("<b>Werk"), std::string::npos);
    EXPECT_EQ(html.find("<device>"), std::string::npos);
    EXPECT_EQ(html.find("|1|"), std::string::npos);
    // Nothing in it ends the update record it travels in, and no line is a template token.
    EXPECT_EQ(html.find('@'), std::string::npos);
    EXPECT_EQ(html.find('$'), std::string::npos);
    for (size_t at = 0; at < html.size(); at = html.find('\n', at) + 1) {
        EXPECT_NE(html[at], '#');
        if (html.find('\n', at) == std::string::npos) break;
    }
    // A battery at the limit is not low; an empty fleet says how rows come.
    rows[1].facts.batteryhundredths = defaultbatterylow;
    EXPECT_EQ(fleettablehtml(rows, view).find("num low"), std::string::npos);
    EXPECT_NE(fleettablehtml({}, view).find("|Noch keine bekannten TCP-Verbindungen."), std::string::npos);
}

// Reasons as stored (the words of read and of the collector) and as a page shows them: known
// sentences as translatable texts with their variable parts escaped, nested ones each by itself,
// anything else as it came.
TEST(fleettable, showsknownreasonsastranslatabletexts) {
    struct c { const char* stored; const char* shown; bool known; };
    for (const c& t : {
             c{"the login as ad|min was not accepted (wrong user or password)",
               "|Anmeldung als| ad&#124;min |nicht angenommen (Benutzer oder Passwort falsch)|", true},
             c{"no connection to 10.0.0.7:2323 (unknown name, refused or no answer)",
               "|Keine Verbindung zu| 10.0.0.7:2323 |(Name unbekannt, Verbindung abgewiesen oder keine Antwort)|", true},
             c{"the device  is being read elsewhere (a page of the program, a collection or another read)",
               "|Das Gerät|  |wird gerade anderswo gelesen (von einer Seite des Programms, einer Abholung oder einem anderen Lesevorgang)|", true},
             c{"no end within 30 s: stopped (no answer within 30 s)",
               "|Kein Ende nach| 30 s|: gestoppt| (|Keine Antwort innerhalb von| 30 s)", true},
             c{"stopped: the collector ended (the data could not be saved: No space left on the device)",
               "|Gestoppt: der Sammelbetrieb wurde beendet| (|Daten konnten nicht gespeichert werden|: |Kein Platz mehr auf dem Datenträger|)",
               true},
             c{"ended by signal 9 (stopped)", "|Beendet durch Signal| 9 (|vorzeitig beendet|)", true},
             c{"could not start the program", "|Programm konnte nicht gestartet werden|", true},
             c{"could not start /opt/velt <x>", "|Konnte nicht gestartet werden:| /opt/velt &lt;x&gt;", true},
             c{"the database was not reached (timeout): 12 records wait in the device folder",
               "|Datenbank nicht erreicht| (timeout): 12 |Datensätze warten im Geräteordner|", true},
             // Known outside, unknown inside: the known part translated, the rest as it came.
             c{"ended by signal 11 (modem: NO CARRIER)", "|Beendet durch Signal| 11 (modem: NO CARRIER)", false},
             c{"modem: NO CARRIER | 100% $x @y", "modem: NO CARRIER &#124; 100% &#36;x &#64;y", false},
             c{"stopped!", "stopped!", false},
             c{"x (y (z (w (ended by signal 9))))", "x (y (z (w (ended by signal 9))))", false},
             c{": No space left on the device", ": No space left on the device", false},
             c{"", "", false}}) {
        EXPECT_EQ(shownreason(t.stored), t.shown) << t.stored;
        EXPECT_EQ(knownreason(t.stored), t.known) << t.stored;
    }
}

}  // namespace
}  // namespace velt
