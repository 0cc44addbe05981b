/*
 * Links a page to a device or to saved data and keeps its menus, lists and status texts in step
 * with that link. A connect leaves its ticket in the page's values, and watchconnect collects the
 * outcome on the page's timer; other slow steps hand their ticket to later with a callback that
 * updates the page. The flags connecting and offlineopen, together with the link's type, decide
 * which tool menus appear. Both device lists are filled together with a vector of serials or URLs,
 * from which a chosen row is resolved. Remote pages get their menus only after the login.
 */
#include "app/homepage.h"

#include "app/devicelinkview.h"
#include "app/pageinput.h"
#include "app/pagedispatch.h"
#include "devicedata/connections.h"
#include "devicedata/datamanager.h"
#include "devicedata/devicefolder.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "reports/showndates.h"
#include "webui/webescape.h"
#include "webui/webmenu.h"
#include "webui/webpassword.h"
#include "webui/websession.h"

namespace velt {

namespace {

const logmodule log_{"main"};

std::string input(webpage& page, std::string_view name) { return pageinput(page, name); }

// The second line is a template line: the cancel button inside the text.
constexpr const char* cancelbutton = "\r\n#button_cancelconnection,|abbrechen|,xs=100";

// Serial and name go through shown before they enter the page text. A type other than USB and TCP
// gives an empty text.
std::string connectionstatustext(conntype type, const std::string& serial, const std::string& name) {
    if (type == conntype::usb) return "|USB-Verbindung|<br>" + shown(serial) + " \"" + shown(name) + "\"";
    if (type == conntype::tcp) return "|TCP-Verbindung|<br>" + shown(serial) + " \"" + shown(name) + "\"";
    return "";
}

// Lists are resolved by the chosen position in what was filled, never by parsing the shown
// (escaped) text back.
std::string chosen(webpage& page, std::string_view list, const std::vector<std::string>& values) {
    std::string entry;
    int index = page.getselection(list, entry);
    // An index below zero or beyond the filled values gives an empty string, which the callers
    // report as nothing chosen.
    if (index < 0 || size_t(index) >= values.size()) return {};
    return values[size_t(index)];
}

std::string offlineserial(pageevent& e) { return chosen(e.page, "offlinedevices", e.values.offlineserials); }

// The URL of the chosen known connection, by its position in the list as it was filled.
std::string knownurl(pageevent& e) { return chosen(e.page, "tcpconnections", e.values.knownurls); }

// Rebuilds the visible list and offlineserials in one pass, so that row i and element i stand for
// the same folder. If only one of them changed, openoffline and deleteoffline would act on another
// device than the chosen one.
void fillofflinelist(pageevent& e) {
    const std::string& dir = appdatadir();
    std::string entries;
    e.values.offlineserials.clear();
    for (const std::string& folder : findfile(dir + "/dev_*", findkind::directories)) {
        entries += offlineentry(folder, e.session.languageindex) + "\n";
        e.values.offlineserials.push_back(folderserial(folder));
    }
    e.page.clearentries("offlinedevices");
    e.page.setentries("offlinedevices", entries);
    // Each refill selects the first row again, so an earlier choice is not kept.
    e.page.setindex("offlinedevices", 0);
}

// Keeps rows and knownurls paired in the same way as fillofflinelist. A row may carry the
// connection's problem behind a dash, so its text is no key; the URL beside it is.
void fillknownlist(pageevent& e) {
    std::string entries;
    e.values.knownurls.clear();
    for (const listedconnection& l : connections().listed()) {
        entries += shown(l.entry) + (l.problem.empty() ? "" : " - " + l.problem) + "\n";
        e.values.knownurls.push_back(l.url);
    }
    e.page.clearentries("tcpconnections");
    e.page.setentries("tcpconnections", entries);
    e.page.setindex("tcpconnections", 0);
}

void filllists(pageevent& e) {
    fillofflinelist(e);
    fillknownlist(e);
}

// Declared here because openoffline and renamedevice name these two in their callbacks ahead of
// the definitions.
void showoffline(pageevent& e, const std::string& serial);
void showrenamed(pageevent& e, const std::string& name);

// Puts the page into its connecting view. The callers store the ticket in values.connect first,
// and connecting must be set here, or watchconnect would never look at that ticket.
void startwatching(pageevent& e, const char* info) {
    e.page.hide("connectunconnected");
    e.page.show("connectconnecting");
    e.page.settext("connectconnectinginfo", std::string(info) + cancelbutton);
    e.values.connecting = true;
    menusdisconnected(e);
    // Has to follow menusdisconnected, which has just shown this entry; it stays hidden while a
    // connect is running.
    e.page.hide("menu_toolsoffline");
}

void connectusb(pageevent& e) {
    // Asked before the connect is started, as that can change the current link. When the link is
    // not USB yet, watchconnect also waits for the merge of the data read; on an existing USB link
    // it waits for the connect alone.
    e.values.connectreadsdata = linkview::current().type != conntype::usb;
    e.values.connect = linkview::connectusb();
    startwatching(e, "|Verbinde über USB...|");
}

void connecttcp(pageevent& e, const std::string& url, const std::string& user, const std::string& password) {
    // The same rule as in connectusb: only a change to TCP from another state makes watchconnect
    // wait for the merge.
    e.values.connectreadsdata = linkview::current().type != conntype::tcp;
    e.values.connect = linkview::connecttcp(url, user, password, e.page.getvalue("tcplog") != 0);
    startwatching(e, "|Verbinde über TCP...|");
}

void connectnewtcp(pageevent& e) {
    std::string url = trimmed(input(e.page, "tcpurl"));
    std::string user = trimmed(input(e.page, "tcpuser"));
    std::string password = trimmed(input(e.page, "tcppass"));
    if (url.empty()) {
        statusmessages().add("|Nicht verbunden: keine Adresse eingegeben.|");
        return;
    }
    // Measured after trimming; a URL of exactly maxurlchars is still accepted.
    if (url.size() > maxurlchars) {
        statusmessages().add("|Adresse zu lang.|");
        return;
    }
    // The fields are emptied only after both checks, so that a refused address can be corrected
    // instead of typed again.
    e.page.settext("tcpurl", "");
    e.page.settext("tcpuser", "");
    e.page.settext("tcppass", "");
    // Known before the connect, which may fail at once and names its reason on the record.
    connections().addorupdate(url, user, password, clocknow().minutessincedayone);
    connecttcp(e, url, user, password);
}

// Serves the button and the double click on a row. The row gives only the URL; user and password
// come from the stored connection.
void connectknowntcp(pageevent& e) {
    std::string url = knownurl(e);
    if (url.empty()) {
        statusmessages().add("|Nicht verbunden: keine bekannte Verbindung gewählt.|");
        return;
    }
    auto known = connections().lookup(url);
    // A row can outlive its entry, for instance when another page has removed the connection since
    // this list was filled. Nothing is started then.
    if (!known) return;
    connecttcp(e, url, known->user, known->password);
}

// Only asks for the end. The flag connecting stays set, so watchconnect still takes the ticket's
// outcome and brings the connect form back.
void cancelconnect(pageevent& e) {
    linkview::cancel();
    // Replaces the text that held the cancel button, so the button goes with it.
    e.page.settext("connectconnectinginfo", "|abbrechen...|");
    statusmessages().add("|abgebrochen|");
}

// The page's connect, followed on its timer: its ticket, then (when it read the device) the
// merge of the read's data.
void watchconnect(pageevent& e) {
    // Runs on each timer tick and leaves the page alone unless a connect was started here and its
    // ticket is ready.
    if (!e.values.connecting || !e.values.connect.ready()) return;
    const std::optional<cmd::connectresult> r = e.values.connect.get();
    // A missing result counts as a failure, just like one that is not ok. Refilling the lists lets
    // a problem noted for the connection appear in its row.
    if (!r || !r->ok) {
        e.values.connect = {};
        e.page.show("connectunconnected");
        e.page.hide("connectconnecting");
        e.values.connecting = false;
        menusdisconnected(e);
        filllists(e);
    } else if (!e.values.connectreadsdata || r->merge.ready()) {
        // Reached when no merge is awaited or the merge is ready. Until then neither branch runs,
        // the ticket stays stored, connecting stays true and the next tick asks again.
        e.values.connect = {};
        linkview::state s = linkview::current();
        e.page.show("connectconnected");
        e.page.hide("connectconnecting");
        e.page.settext("connectinfo", "|Verbunden mit| " + shown(s.serial) + " \"" + shown(s.name) + "\"");
        if (s.type == conntype::usb) e.page.show("minidisplayenabled");
        e.values.connecting = false;
        menusconnected(e);
    }
}

void disconnect(pageevent& e) {
    // Cleared at once, while the visible parts change only when the ticket is delivered. The
    // callback captures nothing and works on the event it is given.
    e.values.offlineopen = false;
    const ticket<done> ended = linkview::disconnect();
    later(e, ended, [](pageevent& e, const auto&) {
        e.page.show("connectunconnected");
        e.page.hide("connectconnected");
        e.page.hide("connectconnecting");
        e.page.hide("minidisplayenabled");
        menusdisconnected(e);
        filllists(e);
    });
}

// Brings a page in line with a link that exists already, such as one made from another page. It
// repeats what watchconnect shows after a success, without a ticket to wait for.
void restoreview(pageevent& e) {
    log_("first web call");
    if (!e.session.islocal() && !e.session.loggedin) {
        // Before the login a remote page offers the login only.
        e.page.hide("menu_toolsoffline");
        e.page.hide("menu_help");
        e.page.hide("menu_fleet");
        return;
    }
    linkview::state s = linkview::current();
    // Without a link there is nothing to restore, and the page keeps the parts it shows.
    if (s.type == conntype::none) return;
    e.page.show("connectconnected");
    e.page.hide("connectconnecting");
    e.page.settext("connectinfo", "|Verbunden mit| " + shown(s.serial));
    if (s.type == conntype::usb) e.page.show("minidisplayenabled");
    e.values.connecting = false;
    menusconnected(e);
    e.page.hide("connectunconnected");
}

void openoffline(pageevent& e) {
    std::string serial = offlineserial(e);
    if (serial.empty()) {
        statusmessages().add("|Nicht geöffnet: keine gespeicherten Daten gewählt.|");
        return;
    }
    // The data manager's worker opens the data. Meanwhile the page already shows the name from the
    // folder's own file; showoffline writes the line again from currentdevicename after the ticket
    // is delivered.
    const ticket<bool> opened = workers::datamanager().post(cmd::openoffline {serial});
    e.page.show("connectconnected");
    e.page.hide("connectconnecting");
    e.page.hide("connectunconnected");
    std::string name = trimmed(readdevicenamefile(devicefolderpath(appdatadir(), serial)).value_or(""));
    e.page.settext("connectinfo", "|Offline verbunden mit| " + shown(serial) + " \"" + shown(name) + "\"");
    e.values.connecting = false;
    // Keeps refreshhome from offering menu_toolsoffline while saved data is open, even though the
    // link's type may be none.
    e.values.offlineopen = true;
    later(e, opened, [serial](pageevent& e, const auto&) { showoffline(e, serial); });
}

void showoffline(pageevent& e, const std::string& serial) {
    std::string current = currentdevicename();
    e.page.settext("connectinfo", "|Offline verbunden mit| " + shown(serial) + " \"" + shown(current) + "\"");
    e.page.show("menu_memory");
    e.page.show("menu_program");
    choosemenu(e.session, "memory:log");
    // Saved data: no connection, so no green plug.
    e.page.setpicturefile("imgconnectstatus", "Disconnect.png");
    e.page.settext("connectionstatus", "|Offline-Verbindung|<br>" + shown(serial) + " \"" + shown(current) + "\"");
    // These controls work on a connected device. menusconnected shows the four of them again at
    // the next connect.
    e.page.hide("logrefresh");
    e.page.hide("setdevicename");
    e.page.hide("prgrefresh");
    e.page.hide("prgupload");
    e.page.hide("menu_toolsoffline");
    e.page.hide("menu_toolstcp");
    e.page.hide("menu_toolsusb");
}

void deleteoffline(pageevent& e) {
    // The box must be ticked for each deletion: it is cleared as soon as this check passes, even
    // if a later check ends the attempt.
    if (!e.page.getvalue("deleteofflinesure")) {
        statusmessages().add("|Nicht gelöscht: erst „Löschen bestätigen“ ankreuzen.|");
        return;
    }
    e.page.setvalue("deleteofflinesure", 0);
    std::string serial = offlineserial(e);
    if (serial.empty()) {
        statusmessages().add("|Nicht gelöscht: keine gespeicherten Daten gewählt.|");
        return;
    }
    const std::string& dir = appdatadir();
    // Checked before any path is built from the serial. It also catches a row whose folder has
    // disappeared since the list was filled.
    if (!deletableserial(dir, serial)) {
        statusmessages().add("|Gespeicherte Daten nicht gefunden:| %s", shown(serial).c_str());
        return;
    }
    statusmessages().add("|Lösche Gerät| %s", shown(serial).c_str());
    const std::string folder = dir + "/dev_" + serial;  // the listed folder itself
    for (const std::string& f : findfile(folder + "/*", findkind::files)) deletefile(f);
    // The FTP read of that device makes its folder again through checkdir, which must not take
    // the deleted folder for one it made already.
    forgetdir(folder);
    // A failure is only reported. The refill below looks at the disk again, so a folder that is
    // still there stays in the list.
    if (!platform::removedir(folder)) statusmessages().add("|Ordner konnte nicht gelöscht werden:| %s", shown(serial).c_str());
    fillofflinelist(e);
}

void deletetcp(pageevent& e) {
    if (!e.page.getvalue("deletetcpsure")) {
        statusmessages().add("|Nicht vergessen: erst „Vergessen bestätigen“ ankreuzen.|");
        return;
    }
    // As with saved data, one tick is good for one attempt.
    e.page.setvalue("deletetcpsure", 0);
    std::string url = knownurl(e);
    if (url.empty()) {
        statusmessages().add("|Nicht vergessen: keine bekannte Verbindung gewählt.|");
        return;
    }
    statusmessages().add("|Lösche TCP-Verbindung|:");
    statusmessages().addtext(shown(url));
    // Must come before the refill, which reads the stored connections; in the other order the
    // removed one would still be listed.
    connections().remove(url);
    fillknownlist(e);
}

// Writes the trimmed name back into its field and passes it to the link. The list and the status
// texts follow in showrenamed, once the ticket is delivered.
void renamedevice(pageevent& e) {
    std::string name = trimmed(input(e.page, "devicename"));
    if (name.empty()) {
        statusmessages().add("|Nicht umbenannt: kein Name eingegeben.|");
        return;
    }
    e.page.settext("devicename", name);
    const ticket<bool> renamed = linkview::setdevicename(name);
    later(e, renamed, [name](pageevent& e, const auto&) { showrenamed(e, name); });
}

// The name is the one entered, carried along by the callback; only serial and type are asked for
// again.
void showrenamed(pageevent& e, const std::string& name) {
    fillknownlist(e);
    linkview::state s = linkview::current();
    e.page.settext("connectionstatus", connectionstatustext(s.type, currentdeviceserial(), name));
    e.page.settext("connectinfo", "|Verbunden mit| " + shown(currentdeviceserial()) + " \"" + shown(name) + "\"");
}

// Shows at most one of the three tool menus. With a TCP link that is menu_toolstcp; while a
// connect is running, all three are hidden.
void refreshhome(pageevent& e) {
    filllists(e);
    // A tick left from an earlier visit must not confirm a deletion now.
    e.page.setvalue("deleteofflinesure", 0);
    conntype type = linkview::current().type;
    bool busy = e.values.connecting;
    auto set = [&](const char* menu, bool on) {
        if (on) e.page.show(menu);
        else e.page.hide(menu);
    };
    set("menu_toolsoffline", type == conntype::none && !e.values.offlineopen && !busy);
    set("menu_toolsusb", type == conntype::usb && !busy);
    set("menu_toolstcp", type == conntype::tcp && !busy);
}

void minidisplay(pageevent& e) {
    if (linkview::current().type != conntype::usb || e.values.connecting) return;
    webobject* img = e.page.first("minidisplayimg");
    // A page without the picture object counts as not showing one yet.
    bool shownbefore = img && !img->gettext("image").empty();
    // Skips the update only if the display is unchanged and a picture is already there. A newly
    // built page with an empty image thus gets one without waiting for a change.
    if (!linkview::displaychangedsince(e.values.displayseen) && shownbefore) return;
    e.page.setpicture("minidisplayimg", linkview::display());
}

// An unset password gives an empty text, which createdlogin takes as remote access being off.
std::string webpasssetting() { return settings::gettext("webpass", webpasswordsettingmax).value_or(""); }

// What the login page says about a try (the password field is emptied after a refusal).
void showlogin(pageevent& e, const loginstate& state) {
    // The cases that break out (wrong, wait, busy) reach the last line, which empties the password
    // field; those that return leave the field as it is.
    switch (state.step) {
    case loginstep::right:
        e.page.settext("loginmessage", "");
        e.page.settext("connectionstatus", "\"" + shown(currentdevicename()) + "\"");
        menusconnected(e);
        e.page.hide("menu_home");
        // Help and fleet were hidden by restoreview before the login. The e-mail entry is shown
        // here because menusconnected does so for a TCP link only.
        e.page.show("menu_emailsettings");
        e.page.show("menu_help");
        // A gateway's user comes for the overview of its samplers.
        e.page.show("menu_fleet");
        // Has to come after menusconnected, which chooses memory:log.
        choosemenu(e.session, "fleet");
        return;
    case loginstep::checking: e.page.settext("loginmessage", "|Passwort wird geprüft...|"); return;
    case loginstep::wrong: e.page.settext("loginmessage", "|Falsches Passwort.|"); break;
    case loginstep::wait:
        // Rounded up to whole seconds, so that the page does not name too short a wait: 1 ms gives
        // 1 s, 1500 ms gives 2 s.
        e.page.settext("loginmessage", "|Zu viele Fehlversuche. Nächster Versuch in| " +
                                           std::to_string((state.waitms + 999) / 1000) + " s.");
        break;
    case loginstep::busy:
        e.page.settext("loginmessage", "|Der Server ist beschäftigt, bitte gleich noch einmal versuchen.|");
        break;
    case loginstep::off:
        e.page.settext("loginmessage", "");
        return;
    }
    e.page.settext("webpassword", "");
}

// Ignores local pages and those already logged in. If the check is still running, the page says
// so, and loginprogress shows the outcome on a later tick.
void weblogin(pageevent& e) {
    if (e.session.islocal() || e.session.loggedin) return;
    showlogin(e, e.session.startlogin(input(e.page, "webpassword"), webpasssetting()));
}

// The page's timer: the outcome of a check that was started.
void loginprogress(pageevent& e) {
    loginstate state = e.session.loginprogress();
    // With off, showlogin would empty the message, and a refusal shown earlier would vanish at the
    // next tick.
    if (state.step != loginstep::off) showlogin(e, state);
}

// Without a password the login page shows, in place of its form, that remote access is off
// (each part is switched as it is declared, before it is drawn).
void createdlogin(pageevent& e) {
    if (!webpasssetting().empty()) return;
    // The handler is bound to both parts and called for each; the name tells which one is being
    // declared.
    if (e.name() == "loginform") e.page.hide("loginform");
    else e.page.show("loginoff");
}

// Key 13 is Enter and acts like the login button. weblogin itself sorts out the pages that need no
// login.
void homekey(pageevent& e) {
    if (e.name() == "13") weblogin(e);
}

void createddevicename(pageevent& e) {
    if (webobject* o = e.object()) o->settext("value", shown(currentdevicename()));
}

}  // namespace

// "/data/dev_123" gives "123". A name without the prefix comes back whole, and so does a path
// without a slash, since npos + 1 wraps to 0.
std::string folderserial(const std::string& folder) {
    std::string name = folder.substr(folder.find_last_of('/') + 1);
    return name.rfind("dev_", 0) == 0 ? name.substr(4) : name;
}

// The row starts with the serial, then the name in quotes if the folder has a name file, then the
// time of the last update. A missing lastupdated file counts as an empty text.
std::string offlineentry(const std::string& folder, int language) {
    std::string serial = folderserial(folder);
    std::string entry = shown(serial);
    if (auto name = readdevicenamefile(folder)) entry += " \"" + shown(trimmed(*name)) + "\"";
    std::string updated = loadtextfile(folder + "/lastupdated").value_or("");
    while (!updated.empty() && (updated.back() == '\n' || updated.back() == '\r')) updated.pop_back();
    return entry + " |aktualisiert:| " + shown(shownlistline(updated, language));
}

// The form of the serial is tested first, so the disk is asked only about names that a device
// folder can have.
bool deletableserial(const std::string& appdatadir, const std::string& serial) {
    // A listed folder of the older naming (not merged yet: its device was not opened since) too.
    return isdevicefoldername(serial) && platform::isdirectory(appdatadir + "/dev_" + serial);
}

// Sets menus, plug picture and status text for a page without a device. It always shows
// menu_toolsoffline, so a caller that wants it hidden must hide it afterwards.
void menusdisconnected(pageevent& e) {
    e.values.connectedview = false;
    for (const char* m : {"menu_memory", "menu_panel", "menu_program", "menu_tcpsettings", "menu_emailsettings",
                          "menu_userpass"})
        e.page.hide(m);
    e.page.setpicturefile("imgconnectstatus", "Disconnect.png");
    // An empty text would not reach the browser: a blank stands for it.
    e.page.settext("connectionstatus", "&nbsp;");
    e.page.show("languages");
    e.page.show("menu_toolsoffline");
    e.page.hide("menu_toolstcp");
    e.page.hide("menu_toolsusb");
}

// Used after a connect, for a restored page and after a remote login. In the last case there may
// be no link: the general menus appear then, but neither tool menu is switched.
void menusconnected(pageevent& e) {
    e.values.connectedview = true;
    linkview::state s = linkview::current();
    e.page.show("menu_memory");
    e.page.show("menu_panel");
    e.page.show("menu_program");
    if (s.type == conntype::tcp) {
        e.page.show("menu_tcpsettings");
        e.page.show("menu_emailsettings");
        e.page.show("menu_userpass");
    }
    // Moves the page to the log, so a caller with another target has to choose its menu after this
    // call.
    choosemenu(e.session, "memory:log");
    e.page.setpicturefile("imgconnectstatus", "Connect.png");
    e.page.show("logrefresh");
    e.page.show("prgrefresh");
    e.page.show("prgupload");
    e.page.hide("menu_toolsoffline");
    std::string serial = currentdeviceserial(), name = currentdevicename();
    e.page.settext("connectionstatus", connectionstatustext(s.type, serial, name));
    // Each branch also hides the other type's tools, which can still be visible from an earlier
    // link.
    if (s.type == conntype::usb) {
        e.page.show("menu_toolsusb");
        e.page.hide("menu_toolstcp");
    } else if (s.type == conntype::tcp) {
        e.page.hide("menu_toolsusb");
        e.page.show("menu_toolstcp");
    }
    e.page.show("setdevicename");
    e.page.settext("devicename", name);
}

// Ties handlers to an event kind and an element's name. The three timer handlers run again and
// again and therefore return early when they have nothing to do.
void registerhomepage(pagetable& t) {
    t.add(pageroute::pressed, "connectusb", connectusb);
    t.add(pageroute::pressed, "connectnewtcp", connectnewtcp);
    t.add(pageroute::pressed, "openknowntcpconnection", connectknowntcp);
    t.add(pageroute::doubleclick, "tcpconnections", connectknowntcp);
    t.add(pageroute::pressed, "cancelconnection", cancelconnect);
    t.add(pageroute::pressed, "disconnect", disconnect);
    t.add(pageroute::pressed, "openofflinedevice", openoffline);
    t.add(pageroute::doubleclick, "offlinedevices", openoffline);
    t.add(pageroute::pressed, "deleteoffline", deleteoffline);
    t.add(pageroute::pressed, "deletetcp", deletetcp);
    t.add(pageroute::pressed, "devicenameok", renamedevice);
    t.add(pageroute::pressed, "weblogin", weblogin);
    t.add(pageroute::timer, "loginmessage", loginprogress);
    t.add(pageroute::created, "loginform", createdlogin);
    t.add(pageroute::created, "loginoff", createdlogin);
    t.add(pageroute::key, "home", homekey);
    t.add(pageroute::timer, "connectconnectinginfo", watchconnect);
    t.add(pageroute::timer, "connectedstatusinfo", minidisplay);
    // The lists are filled as they are declared, so that a new page starts with current rows and a
    // matching vector.
    t.add(pageroute::created, "offlinedevices", [](pageevent& e) { fillofflinelist(e); });
    t.add(pageroute::created, "tcpconnections", [](pageevent& e) { fillknownlist(e); });
    t.add(pageroute::created, "devicename", createddevicename);
    t.add(pageroute::menu, "home", refreshhome);
    t.onsecondrequest(restoreview);
}

}  // namespace velt
