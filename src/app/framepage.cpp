// The frame's own rows: the status area.
#include "app/pages.h"

#include "app/pagedispatch.h"
#include "foundation/statusmessages.h"
#include "webui/webpage.h"
#include "webui/websession.h"

namespace velt {

namespace {

// Each page keeps what it last showed, so that every open page follows the list (not only the
// first one to look after a change).
void minilog(pageevent& e) {
    // The messages name devices and the system: a remote page sees them after the login only.
    if (!e.session.islocal() && !e.session.loggedin) return;
    std::string text;
    for (const std::string& line : statusmessages().lines()) text += line + "\n";
    if (text == e.values.minilogshown) return;
    e.values.minilogshown = text;
    e.page.settext("minilog", text);
}

}  // namespace

void registerframe(pagetable& t) { t.add(pageroute::timer, "minilog", minilog); }

}  // namespace velt
