// The tools of a connected device: set its clock to the PC's time (USB and TCP) and restart it
// (TCP). A press disables its button in the browser; choosing the menu again enables it.
#include "app/devicelinkview.h"
#include "app/pagedispatch.h"
#include "app/pages.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "webui/webpage.h"

namespace velt {

namespace {

// The restart password is set at installation; without it the device would ignore the restart.
void reboot(pageevent&) {
    if (settings::gettext("servicepassreboot").value_or("").empty()) {
        statusmessages().add("|Neustart nicht möglich: kein Service-Passwort eingestellt (servicepassreboot).|");
        return;
    }
    linkview::reboot();
}

}  // namespace

void registertoolspages(pagetable& t) {
    t.add(pageroute::menu, "toolsusb", [](pageevent& e) { e.page.enable("toolsusb_setclock"); });
    t.add(pageroute::menu, "toolstcp", [](pageevent& e) {
        e.page.enable("toolstcp_setclock");
        e.page.enable("toolstcp_reboot");
    });
    t.add(pageroute::pressed, "toolsusb_setclock", [](pageevent&) { linkview::setclock(); });
    t.add(pageroute::pressed, "toolstcp_setclock", [](pageevent&) { linkview::setclock(); });
    t.add(pageroute::pressed, "toolstcp_reboot", reboot);
}

}  // namespace velt
