// Finding a sampler on the serial ports, the TCP console login, connect and disconnect.
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "device/communicator.h"
#include "device/cyclepacer.h"
#include "device/devicelinks.h"
#include "device/devtext.h"
#include "foundation/statusmessages.h"
#include "foundation/hostport.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/outcomes.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "device/outlets.h"

namespace velt {

namespace {

const logmodule log_{"comm"};

// Search: a port that never sends a byte is given up after 5 s, any port after 8 s.
constexpr int ksearchcycles = 800;
constexpr int ksilentcycles = 500;
constexpr const char* kprobe = "rdbin 1 0 1 2";
constexpr const char* krecognised[] = {"</bindata 1 ", "</bindata 3 ", "sk4 usb >",
                                       "sk4 con >",    "keld electronics", "zant probenehmer"};

// Login: re-send every second, reconnect a silent device at 3, 6 and 9 s, give up after 12 s.
constexpr int klogincycles = 1200;
constexpr int kresendcycles = 100;
constexpr int knoreconnectafter = 1000;
constexpr int ksilentreconnect[] = {300, 600, 900};
constexpr std::size_t kloginmaxline = 5000;
constexpr const char* kmonitorcommand = "telnet";
// "connect" arguments: "usb", or "tcp", host, user, password and the traffic log flag.

// Answers to the login line that say the account was not taken (the device's own, and the
// usual wordings of consoles).
constexpr const char* krefused[] = {"login failed", "login incorrect", "access denied", "permission denied",
                                    "authentication failed", "falsch", "ungültig", "abgelehnt"};

// What the login sends next: the account line, the switch to the monitor, the probe whose
// block answer ends the login.
enum class loginstep { account, monitor, probe };

bool containsany(const std::string& line, std::span<const char* const> texts) {
    std::string l = lowercopy(line);
    for (const char* t : texts)
        if (devtext::contains(l, t)) return true;
    return false;
}

bool recognised(const std::string& line) { return containsany(line, krecognised); }

// The status message of a failed TCP connect.
void sayproblem(connectproblem why, const std::string& host) {
    switch (why) {
    case connectproblem::unreachable:
        statusmessages().add("|Keine Verbindung zu| %s: |Adresse unbekannt, Verbindung abgewiesen oder keine Antwort.|",
                             host.c_str());
        return;
    case connectproblem::rejected:
        statusmessages().add("|Anmeldung abgelehnt: Benutzer oder Passwort falsch.|");
        return;
    case connectproblem::notsampler:
        statusmessages().add("|Unter| %s |antwortet kein Probenehmer.|", host.c_str());
        return;
    case connectproblem::busy:
    case connectproblem::failed: break;
    }
    statusmessages().add("|Fehler TCP-Verbindung|");
}

// What the device said so far during a console login: the step it is at, whether it is done,
// and what tells why a login that does not end failed.
struct loginanswers {
    loginstep step = loginstep::account;
    bool sampler = false;   // something only a sampler says
    bool refused = false;   // the account line was refused
    bool heard = false;     // any byte at all
    bool answered = false;  // a step of the login was answered
    bool done = false;      // refused, or the login ended

    // Takes one line; the step to send next, if the line asks for one.
    std::optional<loginstep> take(const std::string& line, bool quiet, bool loginonly) {
        if (recognised(line) || devtext::contains(lowercopy(line), "sk4 ")) sampler = true;
        if (step == loginstep::account && containsany(line, krefused)) {
            refused = done = true;
            return std::nullopt;
        }
        if (devtext::contains(line, " login ok")) {
            answered = true;
            if (!quiet) statusmessages().add("|Login ok|");
            if (!loginonly) return loginstep::monitor;
            done = true;
        } else if (devtext::contains(line, " Monitor aktiv ")) {
            answered = true;
            return loginstep::probe;
        } else if (devtext::contains(line, "SK4 Dat ") && step != loginstep::probe) {
            answered = true;
            return loginstep::probe;
        } else if (devtext::contains(line, "<bindata 1 ")) {
            done = true;
        }
        return std::nullopt;
    }

    // Why a login that did not end failed.
    connectproblem problem() const {
        if (answered) return connectproblem::failed;
        if (sampler) return connectproblem::rejected;   // refused, or never took the account
        if (heard) return connectproblem::notsampler;   // also a refusal from another console
        return connectproblem::unreachable;
    }
};

}  // namespace

bool communicator::stopping() const { return cancelconnect || !running; }

bool communicator::connect(const cmd::connect& how) {
    startprogress();
    outlets::peer().cancelftp();
    lastmerge = {};
    lastsync = {};
    lastproblem.reset();

    const conntype want = how.link == cmd::connect::via::usb ? conntype::usb : conntype::tcp;
    if (want == type) {
        // Name the connection without its credentials.
        std::string shown = want == conntype::tcp ? "tcp," + how.host : std::string("usb");
        statusmessages().add("|Bereits mit| %s |verbunden|", shown.c_str());
        cancelconnect = false;
        return true;
    }

    if (type != conntype::none) disconnect();
    refresh_ = 0;
    if (want == conntype::usb)
        usbconnect();
    else
        tcpconnect(how.host, how.user, how.password, how.traffic);
    if (type == conntype::none) {
        link_.reset();
        progress_.on = false;
        cancelconnect = false;
        outcomes().report(outcome::readfailed);
        return false;
    }

    const bool ok = deviceread(readmode::first);
    link_->firstreadended();
    progress_.on = false;
    if (!ok) {
        close();
        if (!cancelconnect && lastproblem != connectproblem::busy) statusmessages().add("|Fehler beim Datenlesen.|");
        cancelconnect = false;
        if (lastproblem == connectproblem::busy && want == conntype::tcp)
            outlets::peer().connectfailed(how.host, connectproblem::busy);
        outcomes().report(outcome::readfailed);
        return false;
    }
    cancelconnect = false;
    outcomes().report(outcome::deviceread);
    return true;
}

void communicator::close() {
    if (link_) link_->port().close();
    outlets::peer().releasedevice();
    link_.reset();
    type = conntype::none;
    refresh_ = 0;
}

bool communicator::usbconnect() {
    statusmessages().add("|USB-Verbindung...|");
    auto usb = std::make_unique<usblink>(*this);
    if (!devicesearch(usb->serial, false)) {
        if (stopping() || !devicesearch(usb->serial, true)) {
            if (!cancelconnect) statusmessages().add("|Fehler USB-Verbindung|");
            return false;
        }
    }
    {
        std::lock_guard g(identitylock_);
        connectionname = "usb";
    }
    usb->serial.startcollecting();
    usb->serial.binarymode = true;
    link_ = std::move(usb);
    type = conntype::usb;
    statusmessages().add("|Verbunden mit| %s", connectionline.c_str());
    return true;
}

bool communicator::devicesearch(serialport& serial, bool allports) {
    std::vector<std::string> ports = linelist(serialport::listports());
    std::erase(ports, std::string());
    for (const std::string& port : ports) {
        if (stopping()) return false;
        std::string l = lowercopy(port);
        if (!allports && !devtext::contains(l, "usb") && !devtext::contains(l, "ttyacm")) continue;
        if (!serial.open(port)) continue;
        if (stopping()) {
            serial.close();
            return false;
        }
        serial.write("\x04", true);
        for (int i = 0; i < transport::kwakelines; ++i) serial.sendline("", true);
        serial.sendline(kprobe);
        serial.sendline("", true);

        bool found = false, cancelled = false;
        auto lines = [&] {
            serial.poll();
            std::string line;
            while (serial.getline(line, transport::kconsoleline)) {
                if (stopping()) {
                    cancelled = true;
                    return true;
                }
                if (recognised(line)) {
                    found = true;
                    return true;
                }
            }
            return false;
        };
        cyclepacer pacer;
        for (int cycle = 0; cycle < ksearchcycles && !found && !cancelled; ++cycle) {
            if (stopping()) {
                cancelled = true;
                break;
            }
            if (pacer.wait(serial, lines)) break;
            if (serial.bytesin == 0 && cycle > ksilentcycles) break;
        }
        if (found) {
            connectionline = port;
            return true;
        }
        serial.close();
        if (cancelled) return false;
    }
    statusmessages().add("|Fehler USB-Verbindung|");
    statusmessages().add("|Schnittstellen|:");
    for (const std::string& port : ports) statusmessages().add("%s", port.c_str());
    return false;
}

bool communicator::tcpconnect(const std::string& host, const std::string& user, const std::string& password,
                              bool traffic) {
    statusmessages().add("|Verbindung zu| %s...", host.c_str());
    if (!tcplogin(host, user, password, false, false, traffic)) {
        if (cancelconnect) return false;
        sayproblem(loginproblem_, host);
        lastproblem = loginproblem_;
        outlets::peer().connectfailed(host, loginproblem_);
        outcomes().report(loginproblem_ == connectproblem::unreachable ? outcome::unreachable
                          : loginproblem_ == connectproblem::rejected  ? outcome::loginrejected
                          : loginproblem_ == connectproblem::notsampler ? outcome::notsampler
                                                                        : outcome::loginfailed);
        return false;
    }
    {
        std::lock_guard g(identitylock_);
        connectionname = connectionline = host;
    }
    type = conntype::tcp;
    statusmessages().add("|Verbunden mit| %s", host.c_str());
    return true;
}

// Sends a login step; the traffic log shows the login line with its password masked.
void communicator::loginline(tcpclient& tcp, const std::string& command) {
    if (command.rfind("login ", 0) == 0) {
        tcp.send(command + tcp.lineend, true);
        if (tcp.trafficflag)
            tcp.traffic().add(trafficdir::sent, "login " + saveduser + " ********");
    } else {
        tcp.sendline(command);
    }
}

bool communicator::tcplogin(const std::string& host, const std::string& user,
                            const std::string& password, bool quiet, bool loginonly,
                            bool traffic) {
    if (!tcpsession()) {
        if (link_) {
            log_("no console login over a %s connection", link_->port().describe().c_str());
            return false;
        }
        link_ = std::make_unique<tcplink>(*this);
    }
    tcpclient& tcp = tcpsession()->tcp;
    // The arguments may be the saved fields themselves: copy before storing.
    std::string h = host, u = user, p = password;
    {
        std::lock_guard g(identitylock_);
        savedhost = h;
        saveduser = u;
        savedpassword = p;
    }
    tcp.traffic().clear();

    const hostport address = parsehostport(h, kconsoleport);
    const std::string& name = address.host;
    const int port = address.port;
    const std::string login = "login " + u + " " + p;
    loginanswers said;
    auto send = [&](loginstep next) {
        said.step = next;
        loginline(tcp, next == loginstep::account ? login : next == loginstep::monitor ? kmonitorcommand : kprobe);
    };

    loginproblem_ = connectproblem::unreachable;
    auto open = [&] {
        if (!tcp.connect(name, static_cast<std::uint32_t>(port), quiet, traffic)) return false;
        tcp.maxline = kloginmaxline;
        tcp.sendline("");
        send(loginstep::account);
        return true;
    };
    if (!open()) {
        writetrafficlog(tcp);
        return false;
    }

    auto lines = [&] {
        tcp.poll();
        if (tcp.bytesin > 0) said.heard = true;  // also a prompt without its line end
        std::string line;
        while (!said.done && tcp.getline(line, transport::kconsoleline))
            if (const std::optional<loginstep> next = said.take(line, quiet, loginonly)) send(*next);
        if (said.done) tcp.drainlines();
        return said.done;
    };
    // Ends the login as failed, with the reason the answers so far give.
    auto fail = [&] {
        loginproblem_ = said.problem();
        writetrafficlog(tcp);
        tcp.reset();
        return false;
    };

    cyclepacer pacer;
    for (int tick = 0; tick < klogincycles; ++tick) {
        if (stopping()) return false;
        if (lines() || pacer.wait(tcp, lines)) {
            if (said.refused) return fail();
            return true;
        }
        if (tick % kresendcycles == 0 && tick > 0) send(said.step);
        if (!tcp.connected) {
            if (tick >= knoreconnectafter) break;
            // A fresh session starts at the login prompt again.
            if (!open()) return fail();
            pacer.restart();
        }
        for (int at : ksilentreconnect) {
            if (tick == at && !said.answered) {
                tcp.disconnect();
                if (!open()) return fail();
                pacer.restart();
            }
        }
    }
    return fail();
}

communicator::tcplink* communicator::tcpsession() {
    return link_ && link_->type() == conntype::tcp ? static_cast<tcplink*>(link_.get()) : nullptr;
}

void communicator::writetrafficlog(tcpclient& tcp) {
    if (!tcp.traffic().empty())
        saveprivatefile(appdatadir() + "/tcplog.txt", tcp.traffic().text());
    tcp.traffic().clear();
}

bool communicator::sendline(const std::string& text) { return link_ && link_->port().sendline(text, false); }

transport* communicator::port() { return link_ ? &link_->port() : nullptr; }

void communicator::disconnect() {
    outlets::peer().cancelftp();
    if (type == conntype::none) return;
    refresh_ = 0;
    statusmessages().add("|Trenne| %s,", connectionname.c_str());
    statusmessages().add("|Seriennummer| %s", serialnumber.c_str());
    close();
}

}  // namespace velt
