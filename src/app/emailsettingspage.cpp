// E-mail notification settings of a TCP-connected device: the mail account and texts (sent as
// mail_cfg.cfg through the FTP thread) and one notification flag per device error (registers
// 6270 to 6299, written by the communicator).
#include <array>
#include <cstdio>

#include "app/devicelinkview.h"
#include "app/pagedispatch.h"
#include "app/pageinput.h"
#include "app/pages.h"
#include "app/settingsfile.h"
#include "devicedata/deviceconfig.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"
#include "webui/webpage.h"

namespace velt {

namespace {

// The inputs and the fields they show (the password input stays empty when shown).
struct mailinput {
    const char* object;
    std::string mailconfig::*field;
};
constexpr std::array<mailinput, 8> mailinputs = {{
    {"mailserver", &mailconfig::server},
    {"mailuser", &mailconfig::user},
    {"mailpassword", &mailconfig::password},
    {"mailsender", &mailconfig::sender},
    {"mailrec1", &mailconfig::recipient},
    {"mailcc1", &mailconfig::copyrecipient},
    {"mailsubject", &mailconfig::subject},
    {"mailtext", &mailconfig::testtext},
}};

std::string boxname(int error) {
    char b[16];
    std::snprintf(b, sizeof b, "mailerror%02d", error);
    return b;
}

// Behind the queued work: a configuration file the FTP read has just fetched is read first.
// That may take a while: what needs it runs on a timer event once it is there.
ticket<cmd::mailview> storedmail() { return workers::datamanager().post(cmd::getmailconfig {}); }

void showmail(pageevent& e) {
    const ticket<cmd::mailview> stored = storedmail();
    later(e, stored, [](pageevent& e, const std::optional<cmd::mailview>& v) {
        if (!v) return;
        showsettingsread(e, "mail", v->mail.fromdevice);
        for (const mailinput& in : mailinputs)
            e.page.settext(in.object, in.field == &mailconfig::password ? std::string() : v->mail.*in.field);
        for (int n = 0; n < mailflagcount; ++n) {
            std::string box = boxname(n);
            if (e.page.exists(box)) e.page.setvalue(box, v->flags[size_t(n)] ? 1 : 0);
        }
    });
}

// Sends the file, then writes the flags the data manager set to the device.
void sendtyped(pageevent& e, const mailconfig& m, const cmd::setmailflags& flags) {
    if (!sendsettingsfile("mail_cfg.cfg", mailconfigtext(m))) return;
    workers::datamanager().post(cmd::readmailconfig {});
    e.page.settext("mailpassword", "");
    const ticket<cmd::setmailflags::result> set = workers::datamanager().post(flags);
    later(e, set, [](pageevent&, const std::optional<cmd::setmailflags::result>& regs) {
        if (!regs) return;
        std::vector<uint8_t> values;
        for (uint16_t v : *regs) {
            values.push_back(uint8_t(v & 0xff));
            values.push_back(uint8_t(v >> 8));
        }
        linkview::writeregisters(regmailflags, mailflagcount, std::move(values));
    });
}

void sendmail(pageevent& e) {
    mailconfig m;
    for (const mailinput& in : mailinputs) m.*in.field = pageinput(e.page, in.object);
    // Boxes missing from the page leave their flags as they are.
    cmd::setmailflags flags;
    for (int n = 0; n < mailflagcount; ++n) {
        std::string box = boxname(n);
        using change = cmd::setmailflags::change;
        if (e.page.exists(box)) flags.flags[size_t(n)] = e.page.getvalue(box) ? change::on : change::off;
    }
    const ticket<cmd::mailview> stored = storedmail();
    later(e, stored, [m, flags](pageevent& e, const std::optional<cmd::mailview>& v) mutable {
        // Without the device's account the inputs are empty: sending them would erase it.
        if (!v || !v->mail.fromdevice) {
            statusmessages().add(
                "|Nicht gesendet: die E-Mail-Einstellungen des Probenehmers sind nicht gelesen (mail_cfg.cfg).|");
            return;
        }
        // An empty password input keeps the stored password.
        if (m.password.empty()) m.password = v->mail.password;
        sendtyped(e, m, flags);
    });
}

}  // namespace

void registeremailsettingspage(pagetable& t) {
    t.add(pageroute::menu, "emailsettings", showmail);
    t.add(pageroute::created, "mailsend", showmail);  // the page's last object
    t.add(pageroute::pressed, "mailsend", sendmail);
}

}  // namespace velt
