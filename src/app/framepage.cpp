// The frame's own rows: the status area, with the folder of the window's downloads.
#include "app/pages.h"

#include "app/pagedispatch.h"
#include "app/windowdownloads.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "platform/system.h"
#include "webui/webpage.h"
#include "webui/websession.h"

namespace velt {

namespace {

// The newest download of the window since the page was opened, in a notice that stays in view
// however far the page is scrolled; its folder opens on this computer, so only its own pages
// see it.
void downloadnotice(pageevent& e) {
    if (!e.session.islocal()) return;
    const app::windowdownload d = app::lastwindowdownload();
    if (!e.values.downloadsseen) {
        e.values.downloadsseen = true;
        e.values.downloadshown = d.number;
    }
    if (d.number == e.values.downloadshown) return;
    e.values.downloadshown = d.number;
    e.page.settext("downloadnotice", d.message);
    d.saved ? e.page.show("opendownloadfolder") : e.page.hide("opendownloadfolder");
    e.page.show("downloadbar");
}

// Each page keeps what it last showed, so that every open page follows the list (not only the
// first one to look after a change).
void minilog(pageevent& e) {
    // The messages name devices and the system: a remote page sees them after the login only.
    if (!e.session.islocal() && !e.session.loggedin) return;
    downloadnotice(e);
    std::string text;
    for (const std::string& line : statusmessages().lines()) text += line + "\n";
    if (text == e.values.minilogshown) return;
    e.values.minilogshown = text;
    e.page.settext("minilog", text);
}

void opendownloadfolder(pageevent& e) {
    const std::string folder = app::lastwindowdownload().folder;
    if (!e.session.islocal() || folder.empty()) return;
    if (!platform::shellopen(folder)) statusmessages().add("|Ordner konnte nicht geöffnet werden:| %s", htmlescape(folder).c_str());
}

}  // namespace

void registerframe(pagetable& t) {
    t.add(pageroute::timer, "minilog", minilog);
    t.add(pageroute::pressed, "opendownloadfolder", opendownloadfolder);
    t.add(pageroute::pressed, "closedownloadnotice", [](pageevent& e) { e.page.hide("downloadbar"); });
}

}  // namespace velt
