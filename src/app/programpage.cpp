// The program page: the device's twelve sampling programs one at a time; save them to a
// program-data file, load such a file, send them to the device.
#include <cstdlib>
#include <span>
#include <string>

#include "app/devicelinkview.h"
#include "app/pagedispatch.h"
#include "app/pages.h"
#include "devicedata/datamanager.h"
#include "foundation/clock.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"
#include "webui/webpage.h"
#include "webui/websession.h"

namespace velt {

namespace {

constexpr int entryrefreshes = 15;
constexpr int reloadrefreshes = 450;  // the page follows the device for 450 seconds

// Asks for the chosen program's text and state; a later timer event shows them (the answer of
// an older request is not shown).
void refreshprogram(pageevent& e) {
    if (e.values.programnumber < 1 || e.values.programnumber > 12) e.values.programnumber = 1;
    const int p = e.values.programnumber;
    const uint64_t asked = ++e.values.programasked;
    e.values.programpending = true;
    const ticket<std::string> info = workers::datamanager().post(cmd::getprograminfo {p});
    later(e, workers::datamanager().post(cmd::getprogramactivestatus {p}),
          [asked, p, info](pageevent& e, std::optional<bool> active) {
              // The data manager answers in order: the text came before the state.
              if (asked != e.values.programasked) return;
              e.values.programpending = false;
              e.page.settext("programming", info.get().value_or(std::string()));
              e.page.settext("programminginfo",
                             strprintf("|Einstellungen|<br>|Programm| %d<br>&nbsp;<br>", p) +
                                 (active.value_or(false) ? "<font color=\"#00aa00\"><b>|aktiv|</b></font>" : "|inaktiv|"));
          });
}

// Reading from and sending to the device need one: saved data opened offline only shows.
void showdevicebuttons(pageevent& e) {
    for (const char* b : {"prgrefresh", "prgupload"}) e.values.connectedview ? e.page.show(b) : e.page.hide(b);
}

void enterprogram(pageevent& e) {
    showdevicebuttons(e);
    e.values.prgrefreshcount = entryrefreshes;
    refreshprogram(e);
}

void choose(pageevent& e) {
    const std::string_view name = e.name();
    const int p = std::atoi(std::string(name.substr(name.rfind('_') + 1)).c_str());
    if (p < 1 || p > 12) return;
    e.values.programnumber = p;
    refreshprogram(e);
}

void autorefresh(pageevent& e) {
    if (!e.values.connectedview && e.values.prgrefreshcount <= 0) return;
    if (e.values.prgrefreshcount <= 0) return;
    // A refresh still on its way is not asked for again.
    if (e.values.programpending) return;
    --e.values.prgrefreshcount;
    showdevicebuttons(e);
    refreshprogram(e);
}

void save(pageevent& e) {
    later(e, workers::datamanager().post(cmd::saveprogs {}), [](pageevent& e, const std::optional<std::string>& name) {
        if (!name || name->empty()) return;
        // The query keeps the browser from offering a cached copy of an earlier save.
        e.session.download(*name + "?" + std::to_string(msnow()));
    });
}

void send(pageevent&) {
    if (linkview::current().type == conntype::none) {
        statusmessages().add("|Nicht gesendet: kein Probenehmer verbunden (gespeicherte Daten lassen sich nur ansehen und in eine Datei speichern).|");
        return;
    }
    workers::communicator().post(cmd::sendprogs {});
}

void load(pageevent& e) {
    std::string filename;
    const std::string_view data = e.page.getupload("savedprgdata", filename);
    if (data.empty()) return;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    const auto loaded = loaduploadedprogram(filename.substr(filename.rfind('/') + 1), bytes);
    if (!loaded) return;
    later(e, loaded->record, [](pageevent& e, const auto&) { refreshprogram(e); });
}

}  // namespace

void registerprogrampage(pagetable& t) {
    t.add(pageroute::menu, "program", enterprogram);
    t.addprefix(pageroute::changed, "program_", choose);
    t.add(pageroute::created, "programming", refreshprogram);
    t.add(pageroute::created, "prgupload", showdevicebuttons);
    t.add(pageroute::timer, "programminginfo", autorefresh);
    t.add(pageroute::pressed, "prgrefresh", [](pageevent& e) {
        workers::communicator().post(cmd::reloadreg {});
        e.values.prgrefreshcount = reloadrefreshes;
    });
    t.add(pageroute::pressed, "prgsave", save);
    t.add(pageroute::pressed, "prgupload", send);
    t.add(pageroute::changed, "savedprgdata", load);
}

}  // namespace velt
