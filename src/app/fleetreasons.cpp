#include "app/fleetreasons.h"

#include <optional>
#include <vector>

#include "app/pageinput.h"

namespace velt {

namespace {

// A stored sentence and how a page shows it. In both, "%s" stands for a variable text (shown
// as it came) and "%r" for a reason of its own (shown by these rules in turn), in the same order.
struct sentence {
    std::string_view english;
    std::string_view shown;
};

constexpr sentence sentences[] = {
    // `read`'s last words (its failures and remarks on standard error).
    {"no connection to %s (unknown name, refused or no answer)",
     "|Keine Verbindung zu| %s |(Name unbekannt, Verbindung abgewiesen oder keine Antwort)|"},
    {"the login as %s was not accepted (wrong user or password)",
     "|Anmeldung als| %s |nicht angenommen (Benutzer oder Passwort falsch)|"},
    {"what answers at %s is not a sampler", "|Was unter| %s |antwortet, ist kein Probenehmer|"},
    {"the device %s is being read elsewhere (a page of the program, a collection or another read)",
     "|Das Gerät| %s |wird gerade anderswo gelesen (von einer Seite des Programms, einer Abholung oder einem anderen Lesevorgang)|"},
    {"no answer within %s", "|Keine Antwort innerhalb von| %s"},
    {"stopped", "|vorzeitig beendet|"},
    {"the device read failed", "|Lesen des Geräts fehlgeschlagen|"},
    {"the device folder could not be opened", "|Geräteordner konnte nicht geöffnet werden|"},
    {"the data could not be saved", "|Daten konnten nicht gespeichert werden|"},
    {"the FTP synchronisation did not end within %s", "|FTP-Abgleich nicht beendet innerhalb von| %s"},
    {"the FTP synchronisation failed", "|FTP-Abgleich fehlgeschlagen|"},
    {"the data manager did not finish within %s", "|Speichern nicht beendet innerhalb von| %s"},
    {"the device clock could not be set", "|Geräteuhr konnte nicht gestellt werden|"},
    {"the database was not reached (%s): %s records wait in the device folder",
     "|Datenbank nicht erreicht| (%s): %s |Datensätze warten im Geräteordner|"},
    {"no password (set %s or give it on standard input)",
     "|Kein Passwort (Umgebungsvariable| %s |oder Standardeingabe)|"},
    {"could not start the worker threads", "|Arbeitsthreads konnten nicht gestartet werden|"},
    // A write fault named behind a failure (the English of writefaultnote()).
    {"%r: No space left on the device", "%r: |Kein Platz mehr auf dem Datenträger|"},
    {"%r: Folder is read-only", "%r: |Ordner schreibgeschützt|"},
    // The collector's own sentences; it adds read's last words in brackets.
    {"the address or user begins with '-'", "|Adresse oder Benutzer beginnt mit einem Minuszeichen|"},
    {"the device is being read elsewhere (connected on a page, or another read)",
     "|Das Gerät wird gerade anderswo gelesen (auf einer Seite verbunden oder von einem anderen Lesevorgang)|"},
    {"could not start the program", "|Programm konnte nicht gestartet werden|"},
    {"could not start %s", "|Konnte nicht gestartet werden:| %s"},
    {"stopped: the collector ended", "|Gestoppt: der Sammelbetrieb wurde beendet|"},
    {"no end within %s s: stopped", "|Kein Ende nach| %s s|: gestoppt|"},
    {"ended by signal %s", "|Beendet durch Signal| %s"},
    {"read ended with exit code %s", "|Lesen endete mit Exit-Code| %s"},
};

constexpr int maxdepth = 4;  // nested reasons: the collector's, read's, a write fault

struct hole {
    std::string_view text;
    bool reason;
};

// The pattern's literal texts around its placeholders; `kinds` gets each placeholder's kind.
std::vector<std::string_view> literals(std::string_view pattern, std::vector<bool>& kinds) {
    std::vector<std::string_view> out;
    size_t from = 0;
    for (size_t at = pattern.find('%'); at != std::string_view::npos; at = pattern.find('%', at + 2)) {
        out.push_back(pattern.substr(from, at - from));
        kinds.push_back(pattern[at + 1] == 'r');
        from = at + 2;
    }
    out.push_back(pattern.substr(from));
    return out;
}

// The variable parts of `text` when it has the pattern's form (each literal at its place, the
// first as its start, the last as its end); a nested reason is never empty.
std::optional<std::vector<hole>> match(std::string_view pattern, std::string_view text) {
    std::vector<bool> kinds;
    const std::vector<std::string_view> lit = literals(pattern, kinds);
    if (kinds.empty()) return text == pattern ? std::optional(std::vector<hole>{}) : std::nullopt;
    const std::string_view first = lit.front(), last = lit.back();
    if (text.size() < first.size() + last.size() || text.substr(0, first.size()) != first ||
        text.substr(text.size() - last.size()) != last)
        return std::nullopt;
    const std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
    std::vector<hole> holes;
    size_t at = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const bool lastone = i + 1 == kinds.size();
        const size_t end = lastone ? middle.size() : middle.find(lit[i + 1], at + (kinds[i] ? 1 : 0));
        if (end == std::string_view::npos) return std::nullopt;
        holes.push_back({middle.substr(at, end - at), kinds[i]});
        if (kinds[i] && holes.back().text.empty()) return std::nullopt;
        at = lastone ? end : end + lit[i + 1].size();
    }
    return holes;
}

// Appends the reason as the page shows it; false when it (or a reason in it) is not known.
// `split`: it may be a sentence with a reason in brackets behind it.
bool render(std::string_view reason, std::string& out, int depth, bool split = true) {
    if (depth < maxdepth) {
        // The collector's sentence with read's last words behind it in brackets (before the
        // sentences: a variable part at a sentence's end would take the brackets in). The
        // sentence itself is not split again, so a text full of brackets costs one look each.
        if (split && reason.size() > 3 && reason.back() == ')') {
            for (size_t at = reason.find(" ("); at != std::string_view::npos; at = reason.find(" (", at + 1)) {
                std::string left;
                if (!render(reason.substr(0, at), left, depth + 1, false)) continue;
                out += left + " (";
                const bool inner = render(reason.substr(at + 2, reason.size() - at - 3), out, depth + 1);
                out += ")";
                return inner;
            }
        }
        for (const sentence& s : sentences) {
            const auto holes = match(s.english, reason);
            if (!holes) continue;
            std::vector<bool> kinds;
            const std::vector<std::string_view> lit = literals(s.shown, kinds);
            bool known = true;
            for (size_t i = 0; i < lit.size(); ++i) {
                out += lit[i];
                if (i >= holes->size()) continue;
                const hole& h = (*holes)[i];
                if (h.reason) known = render(h.text, out, depth + 1) && known;
                else out += shown(h.text);
            }
            return known;
        }
    }
    out += shown(reason);
    return false;
}

}  // namespace

std::string shownreason(std::string_view reason) {
    std::string out;
    render(reason, out, 0);
    return out;
}

bool knownreason(std::string_view reason) {
    std::string out;
    return render(reason, out, 0);
}

}  // namespace velt
