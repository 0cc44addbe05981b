// The console account of a TCP-connected device: shown, and changed by the communicator, which
// stores it for the known connection once the device confirmed it.
#include "app/devicelinkview.h"
#include "app/pagedispatch.h"
#include "app/pageinput.h"
#include "app/pages.h"
#include "foundation/statusmessages.h"
#include "webui/webpage.h"

namespace velt {

// A blank password stands for the current one, so the user name can change alone. Equality is
// tested before length, so resubmitting the current account yields unchanged even where it breaks
// the limits.
accountchange checkaccountchange(const std::string& user, const std::string& password, const std::string& currentuser,
                                 const std::string& currentpassword) {
    const std::string& pass = password.empty() ? currentpassword : password;
    if (user == currentuser && pass == currentpassword) return accountchange::unchanged;
    auto fits = [](const std::string& s) { return s.size() >= minaccountchars && s.size() <= maxaccountchars; };
    // A kept password is measured too: a new user name with a blank password is invalid if the
    // current password is outside the limits.
    return fits(user) && fits(pass) ? accountchange::valid : accountchange::invalid;
}

namespace {

// The password field is emptied rather than filled with the current one; changeaccount reads blank
// as keep.
void showaccount(pageevent& e) {
    e.page.settext("newusername", shown(linkview::currentaccount().user));
    e.page.settext("newpassword", "");
}

void changeaccount(pageevent& e) {
    std::string user = pageinput(e.page, "newusername");
    std::string password = pageinput(e.page, "newpassword");
    // One copy serves both the check and the blank-password fallback, so both use the same
    // account.
    linkview::account now = linkview::currentaccount();
    switch (checkaccountchange(user, password, now.user, now.password)) {
    case accountchange::unchanged: statusmessages().add("|Benutzerdaten nicht geändert.|"); break;
    case accountchange::invalid:
        statusmessages().add("|Benutzerdaten ungültig: Benutzer und Passwort haben je| %d |bis| %d |Zeichen.|",
                             int(minaccountchars), int(maxaccountchars));
        break;
    case accountchange::valid:
        linkview::changeaccount(user, password.empty() ? now.password : password);
        // Cleared only here; after a refusal this handler leaves the typed password in place for
        // correction.
        e.page.settext("newpassword", "");
        break;
    }
}

}  // namespace

void registeruserpasspage(pagetable& t) {
    t.add(pageroute::menu, "userpass", showaccount);
    t.add(pageroute::created, "changeuser", showaccount);  // the page's last object
    t.add(pageroute::pressed, "changeuser", changeaccount);
}

}  // namespace velt
