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
#include "foundation/textlines.h"
#include "foundation/workers.h"
#include "webui/webpage.h"

namespace velt {

namespace {

// The inputs in the order of "getmailconfig" (the password input stays empty when shown).
constexpr std::array<const char*, 8> mailinputs = {"mailserver", "mailuser",  "mailpassword", "mailsender",
                                                   "mailrec1",   "mailcc1",   "mailsubject",  "mailtext"};
constexpr size_t passwordline = 2;
constexpr size_t flagsline = 8;
constexpr size_t readline = 9;  // "1": the account was read from the device

std::string boxname(int error) {
    char b[16];
    std::snprintf(b, sizeof b, "mailerror%02d", error);
    return b;
}

void showmail(pageevent& e) {
    // Behind the queued work: a configuration file the FTP read has just fetched is read first.
    auto text = workers::datamanager().callinorder("getmailconfig");
    if (!text) return;
    std::vector<std::string> l = linelist(*text);
    if (l.size() <= readline) return;
    showsettingsread(e, "mail", l[readline] == "1");
    for (size_t i = 0; i < mailinputs.size(); ++i) e.page.settext(mailinputs[i], i == passwordline ? "" : l[i]);
    for (int n = 0; n < mailflagcount; ++n) {
        std::string box = boxname(n);
        if (e.page.exists(box)) e.page.setvalue(box, l[flagsline][size_t(n)] == '1' ? 1 : 0);
    }
}

void sendmail(pageevent& e) {
    // Without the device's account the inputs are empty: sending them would erase it.
    std::vector<std::string> now = linelist(workers::datamanager().callinorder("getmailconfig").value_or(""));
    if (now.size() <= readline || now[readline] != "1") {
        statusmessages().add("|Nicht gesendet: die E-Mail-Einstellungen des Probenehmers sind nicht gelesen (mail_cfg.cfg).|");
        return;
    }
    std::vector<std::string> typed;
    for (const char* name : mailinputs) typed.push_back(pageinput(e.page, name));
    mailconfig m;
    m.server = typed[0];
    m.user = typed[1];
    m.password = typed[2];
    if (m.password.empty()) m.password = now[passwordline];
    m.sender = typed[3];
    m.recipient = typed[4];
    m.copyrecipient = typed[5];
    m.subject = typed[6];
    m.testtext = typed[7];

    // Boxes missing from the page leave their flags as they are.
    std::string flags(size_t(mailflagcount), '-');
    for (int n = 0; n < mailflagcount; ++n) {
        std::string box = boxname(n);
        if (e.page.exists(box)) flags[size_t(n)] = e.page.getvalue(box) ? '1' : '0';
    }
    if (!sendsettingsfile("mail_cfg.cfg", mailconfigtext(m))) return;
    workers::datamanager().post("readmailconfig");
    e.page.settext("mailpassword", "");

    auto regs = workers::datamanager().call("setmailflags", {flags});
    std::vector<uint8_t> values;
    size_t pos = 0;
    const std::string list = regs.value_or("");
    while (pos < list.size() && values.size() < 2 * size_t(mailflagcount)) {
        unsigned v = unsigned(std::stoul(list.substr(pos)));
        values.push_back(uint8_t(v & 0xff));
        values.push_back(uint8_t(v >> 8));
        size_t comma = list.find(',', pos);
        pos = comma == std::string::npos ? list.size() : comma + 1;
    }
    if (values.size() == 2 * size_t(mailflagcount))
        linkview::writeregisters(regmailflags, mailflagcount, std::move(values));
}

}  // namespace

void registeremailsettingspage(pagetable& t) {
    t.add(pageroute::menu, "emailsettings", showmail);
    t.add(pageroute::created, "mailsend", showmail);  // the page's last object
    t.add(pageroute::pressed, "mailsend", sendmail);
}

}  // namespace velt
