// Network settings of a TCP-connected device: shown from the device data, the DHCP switch, and
// sent as ip_config.cfg through the FTP thread.
#include <array>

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

struct addressfield {
    const char* object;
    const char* label;  // the field's name in the refusal
};
constexpr std::array<addressfield, 4> addressfields = {{
    {"tcp_ip", "|IP-Adresse|"},
    {"tcp_sub", "|Subnetmaske|"},
    {"tcp_gw", "|Standardgateway|"},
    {"tcp_dns", "|DNS-Server|"},
}};

// The address inputs live in this span; with DHCP on the device takes its address itself.
void showdhcp(pageevent& e, bool on, const std::string& assigned) {
    if (on) e.page.hide("tcp_dhcpactive");
    else e.page.show("tcp_dhcpactive");
    // An empty text would not reach the browser: a blank stands for it.
    e.page.settext("tcp_currentip", on ? "|Zugewiesene IP:| " + shown(assigned) : std::string("&nbsp;"));
}

// Whether the device's settings were read (ip_config.cfg came by FTP); without them the inputs
// would hold no device values, and sending them would overwrite the device's own.
bool networkread() {
    auto text = workers::datamanager().callinorder("getipconfig");
    std::vector<std::string> l = linelist(text.value_or(""));
    return l.size() > 6 && l[6] == "1";
}

void shownetwork(pageevent& e) {
    // Behind the queued work: a configuration file the FTP read has just fetched is read first.
    auto text = workers::datamanager().callinorder("getipconfig");
    if (!text) return;
    std::vector<std::string> l = linelist(*text);
    if (l.size() < 7) return;
    const bool read = l[6] == "1";
    showsettingsread(e, "tcp", read);
    for (size_t i = 0; i < addressfields.size(); ++i) e.page.settext(addressfields[i].object, read ? l[i] : "");
    bool on = read && l[4] == "1";
    e.page.setvalue("tcp_dhcp", on ? 1 : 0);
    showdhcp(e, on, l[5]);
}

void dhcpswitch(pageevent& e) {
    bool on = e.page.getvalue("tcp_dhcp") != 0;
    showdhcp(e, on, workers::datamanager().call("setdhcp", {on ? "1" : "0"}).value_or(""));
}

void sendnetwork(pageevent& e) {
    if (!networkread()) {
        statusmessages().add("|Nicht gesendet: die Netzwerkeinstellungen des Probenehmers sind nicht gelesen (ip_config.cfg).|");
        return;
    }
    ipconfig ip;
    std::array<uint32_t, 4>* fields[] = {&ip.ip, &ip.subnet, &ip.gateway, &ip.dns};
    std::vector<std::string> typed;
    for (size_t i = 0; i < addressfields.size(); ++i) {
        std::string value = pageinput(e.page, addressfields[i].object);
        auto a = readaddress(value);
        if (!a) {
            statusmessages().add("|Ungültige Adresse, nichts gesendet:| %s \"%s\"", addressfields[i].label,
                                 shown(value).c_str());
            return;
        }
        *fields[i] = *a;
        typed.push_back(addresstext(*a));
    }
    ip.dhcp = e.page.getvalue("tcp_dhcp") != 0;
    typed.push_back(ip.dhcp ? "1" : "0");
    workers::datamanager().post("setipconfig", typed);
    sendsettingsfile("ip_config.cfg", ipconfigtext(ip));
}

}  // namespace

void registertcpsettingspage(pagetable& t) {
    // A page loads its objects after the menu event: its first showing comes with the creation of
    // its last object, later ones with the menu.
    t.add(pageroute::menu, "tcpsettings", shownetwork);
    t.add(pageroute::created, "tcp_ok", shownetwork);
    t.add(pageroute::changed, "tcp_dhcp", dhcpswitch);
    t.add(pageroute::pressed, "tcp_ok", sendnetwork);
}

}  // namespace velt
