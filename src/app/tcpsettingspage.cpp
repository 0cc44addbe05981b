// Network settings of a TCP-connected device: shown from the device data, the DHCP switch, and
// sent as ip_config.cfg through the FTP thread.
#include <array>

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

void shownetwork(pageevent& e) {
    // Behind the queued work: a configuration file the FTP read has just fetched is read first.
    // That may take a while: the page shows it on a timer event once it is there.
    const ticket<cmd::ipview> stored = workers::datamanager().post(cmd::getipconfig {});
    later(e, stored, [](pageevent& e, const std::optional<cmd::ipview>& v) {
        if (!v) return;
        // Settings not read from the device are no device values: the inputs stay empty.
        const bool read = v->ip.fromdevice;
        showsettingsread(e, "tcp", read);
        const ipv4* shownfields[] = {&v->ip.ip, &v->ip.subnet, &v->ip.gateway, &v->ip.dns};
        for (size_t i = 0; i < addressfields.size(); ++i)
            e.page.settext(addressfields[i].object, read ? addresstext(*shownfields[i]) : std::string());
        const bool on = read && v->ip.dhcp;
        e.page.setvalue("tcp_dhcp", on ? 1 : 0);
        showdhcp(e, on, addresstext(v->assigned));
    });
}

void dhcpswitch(pageevent& e) {
    const bool on = e.page.getvalue("tcp_dhcp") != 0;
    later(e, workers::datamanager().post(cmd::setdhcp {on}), [on](pageevent& e, const std::optional<ipv4>& assigned) {
        showdhcp(e, on, assigned ? addresstext(*assigned) : std::string());
    });
}

// Sends what was typed once the device's own settings are known to have been read (ip_config.cfg
// came by FTP): without them the inputs hold no device values, and sending them would overwrite
// the device's own.
void sendnetwork(pageevent& e) {
    std::array<std::string, addressfields.size()> typed;
    for (size_t i = 0; i < addressfields.size(); ++i) typed[i] = pageinput(e.page, addressfields[i].object);
    const bool dhcp = e.page.getvalue("tcp_dhcp") != 0;
    const ticket<cmd::ipview> stored = workers::datamanager().post(cmd::getipconfig {});
    later(e, stored, [typed, dhcp](pageevent&, const std::optional<cmd::ipview>& v) {
        if (!v || !v->ip.fromdevice) {
            statusmessages().add(
                "|Nicht gesendet: die Netzwerkeinstellungen des Probenehmers sind nicht gelesen (ip_config.cfg).|");
            return;
        }
        ipconfig ip;
        std::array<uint32_t, 4>* fields[] = {&ip.ip, &ip.subnet, &ip.gateway, &ip.dns};
        for (size_t i = 0; i < addressfields.size(); ++i) {
            auto a = readaddress(typed[i]);
            if (!a) {
                statusmessages().add("|Ungültige Adresse, nichts gesendet:| %s \"%s\"", addressfields[i].label,
                                     shown(typed[i]).c_str());
                return;
            }
            *fields[i] = *a;
        }
        ip.dhcp = dhcp;
        workers::datamanager().post(cmd::setipconfig {ip});
        sendsettingsfile("ip_config.cfg", ipconfigtext(ip));
    });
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
