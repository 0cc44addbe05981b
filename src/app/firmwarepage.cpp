// The firmware page ("toolsoffline"): folder choice, start, and the update's progress; and the
// server tools' software upload ("swupdate").
#include "app/pagedispatch.h"
#include "app/pages.h"
#include "app/updater.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "platform/fs.h"
#include "webui/webobject.h"
#include "webui/webpage.h"
#include "webui/websession.h"

namespace velt {

namespace {

const logmodule log_ {"fupd"};

constexpr size_t maxfolder = 999;
constexpr uint32_t buttonbackseconds = 10;  // after the page last saw an update running

// The server's own new version: what the page asks for, and where it is put for the service
// manager to install (never over the running program).
constexpr std::string_view serverupdatename = "veltconnect.run";
constexpr size_t minserverupdate = 1048576;
constexpr uint32_t serverupdatestopms = 2000;

void showimage(pageevent& e) { e.page.settext("fupd_swinfo", updater::imageinfo()); }

// Why the start button is not offered, for the folder shown.
void showwhy(pageevent& e, const std::string& why) {
    // An empty text would not reach the browser: a blank stands for it.
    e.page.settext("fupd_why", why.empty() ? std::string("&nbsp;") : "<font color=\"#b3261e\">" + why + "</font>");
}

void folderchosen(pageevent& e) {
    std::string folder;
    e.page.gettext("fupdfolder", folder, maxfolder);
    std::string why;
    if (!updater::choosefolder(folder, &why)) {
        showwhy(e, why + (updater::imagechosen() ? " |Gewählt bleibt die Firmware oben.|" : ""));
        return;
    }
    showwhy(e, "");
    showimage(e);
    e.page.enable("fupd_go");
}

// The chooser starts at the folder of the last update, else at the home folder.
void startfolder(pageevent& e) {
    webobject* o = e.object();
    if (!o || o->rendered) return;
    const std::string last = settings::gettext("firmwarefolder", maxfolder).value_or("");
    if (!last.empty() && platform::isdirectory(last)) o->settext("value", last);
}

void explainbutton(pageevent& e) {
    showwhy(e, updater::imagechosen() ? std::string()
                                      : std::string("|Noch kein Firmware-Ordner gewählt: unten den Ordner mit dem "
                                                    "Abbild (*.dfu) und Startwerte.txt wählen.|"));
}

void go(pageevent&) { updater::requestgo(); }

void pageentered(pageevent& e) {
    e.page.enable("fupd_go");
    e.page.settext("fupdlog", "");
}

void refresh(pageevent& e) {
    if (e.currentpagename() != "toolsoffline") return;
    e.page.settext("fupd_info", updater::infotext());
    const int32_t phase = updater::currentphase();
    if (phase == updater::idle && updater::imagechosen()) e.page.show("fupd_go");
    else e.page.hide("fupd_go");
    const uint32_t now = clocknow().seconds;
    if (phase != updater::idle) {
        e.page.hide("fupd_folder");
        e.page.hide("fupd_folder1");
        e.values.updateseen = now;
    } else {
        e.page.show("fupd_folder");
        e.page.show("fupd_folder1");
    }
    if (e.values.updateseen != 0 && now > e.values.updateseen + buttonbackseconds) {
        e.values.updateseen = 0;
        e.page.enable("fupd_go");
    }
    if (auto log = updater::takelog()) e.page.settext("fupdlog", *log);
}

void builddate(pageevent& e) { e.page.settext("firmware", std::string(__DATE__) + " " + __TIME__); }

void serverupdate(pageevent& e) {
    // Only the machine's own user or a logged-in remote user may replace the program.
    if (!e.session.islocal() && !e.session.loggedin) {
        statusmessages().addtext("update error");
        return;
    }
    std::string name;
    std::string_view bytes = e.page.getupload("swupdate", name);
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name != serverupdatename || bytes.size() <= minserverupdate) {
        log_("server update refused: %zu bytes", bytes.size());
        statusmessages().addtext("update error");
        return;
    }
    const std::string dir = appdatadir() + "/update";
    // The folder of an older version may be open to everyone: it becomes the owner's.
    const bool folder = checkdir(dir, filemode::owneronly) && platform::makeowneronly(dir);
    const saveresult saved = folder ? saveprivatefile(dir + "/veltconnect.update", bytes) : saveresult{writefault::other};
    if (!saved) {
        statusmessages().add("update error%s", writefaultnote(saved.fault));
        return;
    }
    log_("server update saved: %zu bytes", bytes.size());
    statusmessages().addtext("update ok");
    stopdeadline = msnow() + serverupdatestopms;
}

}  // namespace

void registerfirmwarepage(pagetable& t) {
    t.add(pageroute::changed, "fupdfolder", folderchosen);
    t.add(pageroute::pressed, "fupd_go", go);
    t.add(pageroute::created, "fupd_swinfo", showimage);
    t.add(pageroute::created, "fupdfolder", startfolder);
    t.add(pageroute::created, "fupd_why", explainbutton);
    t.add(pageroute::timer, "fupd_info", refresh);
    t.add(pageroute::menu, "toolsoffline", pageentered);
    t.add(pageroute::changed, "swupdate", serverupdate);
    t.add(pageroute::created, "firmware", builddate);
}

}  // namespace velt
