#include "devicedata/datamanager.h"

#include <mutex>

#include "devicedata/connections.h"
#include "devicedata/deviceconfig.h"
#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "devicedata/programdata.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/memfile.h"
#include "foundation/outcomes.h"
#include "foundation/startup.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"

namespace velt {

namespace {

const logmodule log_{"data"};

constexpr uint32_t programfilelifetimems = 600000;
constexpr int ftpmaxyear = 3000;

struct state {
    devicerecord dev;  // data manager thread only
    std::mutex namelock;  // guards the two copies below
    std::string serial;
    std::string name;
    std::string folder;
    outcomecounts lastsave;  // data manager thread only: the board at the last faultsincelastlook()
};

state& st() {
    static state s;
    return s;
}

void publishname() {
    state& s = st();
    std::lock_guard g(s.namelock);
    s.serial = s.dev.serial;
    s.name = s.dev.name;
    s.folder = s.dev.folder;
}

std::span<const uint8_t> blockspan(const memblock& b) { return {b.data(), b.size()}; }

// The write fault counted since the last look (the data manager's saves and folders are its
// own, one command at a time): what a failed save or folder reports as its cause.
writefault faultsincelastlook() {
    state& s = st();
    const outcomecounts now = outcomes().now();
    const writefault fault = now.since(s.lastsave, outcome::diskfull)         ? writefault::diskfull
                             : now.since(s.lastsave, outcome::readonlyfolder) ? writefault::readonly
                                                                              : writefault::other;
    s.lastsave = now;
    return fault;
}

void opendevice(const std::string& serial) {
    state& s = st();
    const uint32_t start = msnow();
    faultsincelastlook();
    const openresult res = opendevicefolder(s.dev, appdatadir(), serial);
    publishname();
    if (res.olderkept) {
        // The device's records of the older folder naming are not all in its folder yet.
        statusmessages().add("|Fehler: älteren Geräteordner nicht zusammengeführt| %s",
                             htmlencoded(serialforfolder(serial)).c_str());
        outcomes().report(outcome::mergefailed);
    }
    if (!res.ok) {
        log_("could not open the folder of %s", serial.c_str());
        statusmessages().add("|Fehler: Geräteordner nicht geöffnet| %s%s", htmlencoded(serialforfolder(serial)).c_str(),
                             writefaultnote(faultsincelastlook()));
        outcomes().report(outcome::folderfailed);
        return;
    }
    if (res.created) {
        statusmessages().add("|Gerät| %s |angelegt|", htmlescape(s.dev.serial).c_str());
        return;
    }
    connections().setnameforserial(s.dev.serial, s.dev.name);
    statusmessages().add("|Gerät| %s \"%s\" |geöffnet| (%u ms)", htmlescape(s.dev.serial).c_str(),
                         htmlescape(s.dev.name).c_str(),
                         msnow() - start);
    statusmessages().add("%d |Logeinträge geladen|", static_cast<int>(s.dev.loadedlogentries));
    statusmessages().add("%d |Flaschenlogeinträge geladen|", static_cast<int>(s.dev.loadedbottleentries));
    statusmessages().add("%d |Programmstarteinträge geladen|", static_cast<int>(s.dev.loadedprogstarts));
}

bool deviceopen() { return !st().dev.folder.empty(); }

// Tells the waiting callers how a merge ended, and the user when it failed.
void reportsave(bool saved) {
    const writefault fault = faultsincelastlook();
    if (!saved)
        statusmessages().add("|Fehler beim Speichern der Gerätedaten| %s%s", htmlencoded(st().dev.folder).c_str(),
                             writefaultnote(fault));
    outcomes().report(saved ? outcome::mergesaved : outcome::mergefailed);
}

std::string nowtext() {
    const clocktime t = clocknow();
    return lastupdatedtext(t.day, t.month, t.year, t.hour, t.minute, t.second);
}

void devdata(commandcontext& c) {
    state& s = st();
    const std::string& serial = c.arg(0);
    if (serialforfolder(serial).empty()) {
        log_("devdata without serial");
        return;
    }
    const memblock regs = c.takeblock(0), log1 = c.takeblock(1), log2 = c.takeblock(2), area = c.takeblock(3);
    if (!deviceopen() || serialforfolder(serial) != s.dev.serial)
        opendevice(serial);
    else
        s.dev.newftpentries = 0;
    if (!deviceopen()) return;  // reported by opendevice
    const deviceread read{blockspan(regs), blockspan(log1), blockspan(log2), blockspan(area)};
    const mergeresult res = mergedeviceread(s.dev, read, nowtext());
    publishname();
    connections().setnameforserial(s.dev.serial, s.dev.name);
    if (s.dev.newftpentries != 0) statusmessages().add("%d |neue Datensätze|", static_cast<int>(s.dev.newftpentries));
    log_("devdata %s: %u new, %u day files", s.dev.serial.c_str(), res.newentries, res.dayfileswritten);
    // Set before the outcome: whoever wakes on it finds the new data announced.
    datamanagerstate().newdata = true;
    reportsave(res.saved);
}

void regdata(commandcontext& c) {
    state& s = st();
    const std::string& serial = c.arg(0);
    const memblock regs = c.takeblock(0);
    if (!deviceopen() || serialforfolder(serial) != s.dev.serial) {
        outcomes().report(outcome::mergefailed);
        return;
    }
    s.dev.setregisterbytes(regs.data(), regs.size());
    reportsave(saveregisters(s.dev));
}

void setcurrentname(commandcontext& c) {
    state& s = st();
    const std::string name = c.arg(0).substr(0, maxdevicenamechars);
    if (!deviceopen()) {
        log_("setcurrentdevicename without a device");
        return;
    }
    connections().setnameforserial(s.dev.serial, name);
    setdevicename(s.dev, name);
    publishname();
}

void checkentry(commandcontext& c) {
    state& s = st();
    const std::string& serial = c.arg(0);
    int64_t f[11];
    for (size_t i = 0; i < 11; ++i) f[i] = c.number(1 + i);
    if (!deviceopen() || serialforfolder(serial) != s.dev.serial) return;
    datedlogentry e;
    e.day = static_cast<int>(f[0]);
    e.month = static_cast<int>(f[1]);
    e.year = static_cast<int>(f[2]);
    // The day file keeps bytes and 16-bit words: anything wider could not be stored as given.
    const bool valid = f[0] >= 1 && f[0] <= 31 && f[1] >= 1 && f[1] <= 12 && f[2] >= 1900 && f[2] <= ftpmaxyear &&
                       f[3] >= 0 && f[3] <= 23 && f[4] >= 0 && f[4] <= 59 && f[5] >= 0 && f[5] <= 59 && f[6] >= 0 &&
                       f[6] <= 255 && f[7] >= 1 && f[7] <= 254 && f[8] >= 0 && f[8] <= 0xFFFF && f[9] >= 0 &&
                       f[9] <= 0xFFFF && f[10] >= 0 && f[10] <= 0xFFFF;
    if (!valid) {
        log_("checkentry: record out of range: %s", c.logline().c_str());
        return;
    }
    e.entry = logentry{static_cast<int32_t>(f[7]), static_cast<int32_t>(f[3]), static_cast<int32_t>(f[4]),
                       static_cast<int32_t>(f[5]), static_cast<int32_t>(f[8]), static_cast<int32_t>(f[9]),
                       static_cast<int32_t>(f[10]), static_cast<int32_t>(f[6])};
    adddeviceevent(s.dev, e);
}

// Value 1 when the events before it reached the open device of the given serial (when one is
// given) and every changed day was saved; 0 otherwise.
void saveandinformui(commandcontext& c) {
    state& s = st();
    const bool thisdevice = deviceopen() && (c.arg(0).empty() || serialforfolder(c.arg(0)) == s.dev.serial);
    if (!thisdevice) {
        c.setvalue(0);
        return;
    }
    const daysaveresult res = savechangeddays(s.dev);
    for (const calendardate& d : res.saved)
        statusmessages().add("|FTP-Daten vom| %02d.%02d.%04d |gelesen|", d.day, d.month, d.year);
    if (!res.saved.empty()) datamanagerstate().newftpdata = true;
    if (!res.ok) reportsave(false);
    c.setvalue(res.ok ? 1 : 0);
}

int programnumber(commandcontext& c) { return static_cast<int>(c.number(0)); }

void saveprogs(commandcontext& c) {
    state& s = st();
    if (!deviceopen()) return;
    const std::string name = programfilename(s.dev.serial, s.dev.name);
    const std::vector<uint8_t> file = packprogramfile(s.dev);
    if (file.empty() ||
        !memfiles().save(name, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                         programfilelifetimems)) {
        log_("saveprogs: could not store %s", name.c_str());
        return;
    }
    c.settext(name);
}

void loadsavedprogram(commandcontext& c) {
    const memblock block = c.takeblock(0);
    std::vector<uint16_t> regs(programdataregisters, 0);
    for (size_t i = 0; i < regs.size() && 2 * i + 1 < block.size(); ++i)
        regs[i] = static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
    loadprogramregisters(st().dev.regs, regs);
    c.setvalue(1);
}

}  // namespace

datamanagerflags& datamanagerstate() {
    static datamanagerflags f;
    return f;
}

devicerecord& currentdevice() { return st().dev; }

std::string currentdeviceserial() {
    std::lock_guard g(st().namelock);
    return st().serial;
}

std::string currentdevicename() {
    std::lock_guard g(st().namelock);
    return st().name;
}

std::string currentdevicefolder() {
    std::lock_guard g(st().namelock);
    return st().folder;
}

namespace {

std::string assignedaddress(const devicerecord& d) {
    std::array<uint32_t, 4> a{};
    for (size_t i = 0; i < 4; ++i) a[i] = d.regs[size_t(regdhcpaddress) + i];
    return addresstext(a);
}

// Lines: address, subnet mask, gateway, name server ("a.b.c.d"), DHCP "1"/"0", the address
// the DHCP server assigned (registers 320 to 323), "1" when the settings were read from the
// device (else "0": these are no device values).
void getipconfig(commandcontext& c) {
    const devicerecord& d = st().dev;
    std::string out;
    for (const auto* a : {&d.ip.ip, &d.ip.subnet, &d.ip.gateway, &d.ip.dns}) out += addresstext(*a) + "\n";
    out += d.ip.dhcp ? "1\n" : "0\n";
    out += assignedaddress(d) + "\n";
    out += d.ip.fromdevice ? "1\n" : "0\n";
    c.settext(out);
}

// {address, mask, gateway, name server, dhcp}; the addresses were checked by the page.
void setipconfig(commandcontext& c) {
    ipconfig& ip = st().dev.ip;
    std::array<uint32_t, 4>* fields[] = {&ip.ip, &ip.subnet, &ip.gateway, &ip.dns};
    for (size_t i = 0; i < 4; ++i)
        if (auto a = readaddress(c.arg(i))) *fields[i] = *a;
    ip.dhcp = c.arg(4) == "1";
}

// Lines: server, user, password, sender, recipient, copy recipient, subject, test text, then
// the 30 notification flags as "0"/"1" characters, then "1" when the account was read from the
// device (else "0").
void getmailconfig(commandcontext& c) {
    const devicerecord& d = st().dev;
    const mailconfig& m = d.mail;
    std::string out;
    for (const std::string* f : {&m.server, &m.user, &m.password, &m.sender, &m.recipient, &m.copyrecipient,
                                 &m.subject, &m.testtext})
        out += *f + "\n";
    for (int i = 0; i < mailflagcount; ++i) out += (d.regs[size_t(regmailflags + i)] & mailflagbit) ? '1' : '0';
    out += m.fromdevice ? "\n1\n" : "\n0\n";
    c.settext(out);
}

// {30 characters: "1" notify, "0" not, anything else leaves that flag}; text: the 30
// registers as decimal numbers joined by ",".
void setmailflags(commandcontext& c) {
    std::vector<uint16_t>& regs = st().dev.regs;
    const std::string& flags = c.arg(0);
    std::string out;
    for (int i = 0; i < mailflagcount; ++i) {
        uint16_t& r = regs[size_t(regmailflags + i)];
        if (size_t(i) < flags.size() && flags[size_t(i)] == '1') r |= mailflagbit;
        else if (size_t(i) < flags.size() && flags[size_t(i)] == '0') r &= uint16_t(~mailflagbit);
        if (i) out += ',';
        out += std::to_string(r);
    }
    c.settext(out);
}

}  // namespace

void registerdatamanagercommands(workerthread& w) {
    w.addcommand("devdata", devdata);
    w.addcommand("regdata", regdata);
    w.addcommand("openoffline", [](commandcontext& c) {
        const std::string& serial = c.arg(0);
        if (serialforfolder(serial).empty()) return;
        opendevice(serial);
        datamanagerstate().newdata = true;
    });
    w.addcommand("setcurrentdevicename", setcurrentname);
    w.addcommand("getdatalist", [](commandcontext& c) { c.settext(st().dev.daylist()); });
    w.addcommand("getdatalistbottle", [](commandcontext& c) { c.settext(st().dev.bottlelist(false)); });
    w.addcommand("getdatalistbottlewithcurrent", [](commandcontext& c) { c.settext(st().dev.bottlelist(true)); });
    w.addcommand("checkentry", checkentry);
    w.addcommand("saveandinformui", saveandinformui);
    w.addcommand("resetnewentries", [](commandcontext&) { st().dev.newftpentries = 0; });
    w.addcommand("lognewftpentries", [](commandcontext&) {
        statusmessages().add("|FTP beendet,| %d |neue Einträge|", static_cast<int>(st().dev.newftpentries));
        st().dev.newftpentries = 0;
    });
    w.addcommand("getprograminfo", [](commandcontext& c) { c.settext(programdescription(st().dev, programnumber(c))); });
    w.addcommand("getprogramactivestatus",
                 [](commandcontext& c) { c.setvalue(programactive(st().dev, programnumber(c)) ? 1 : 0); });
    w.addcommand("saveprogs", saveprogs);
    w.addcommand("loadsavedprogram", loadsavedprogram);
    w.addcommand("readipconfig", [](commandcontext&) {
        if (deviceopen()) readipconfig(st().dev);
    });
    w.addcommand("readmailconfig", [](commandcontext&) {
        if (deviceopen()) readmailconfig(st().dev);
    });
    w.addcommand("getipconfig", getipconfig);
    w.addcommand("setipconfig", setipconfig);
    w.addcommand("setdhcp", [](commandcontext& c) {
        st().dev.ip.dhcp = c.arg(0) == "1";
        c.settext(assignedaddress(st().dev));
    });
    w.addcommand("getmailconfig", getmailconfig);
    w.addcommand("setmailflags", setmailflags);
}

void installdatamanager() {
    registerdatamanagercommands(workers::datamanager());
    startup::addhook(startup::stage::state, "connections", [] {
        connections().load(appdatadir());
        return true;
    });
}

bool loaduploadedprogram(const std::string& filename, std::span<const uint8_t> file) {
    if (!endswith(filename, ".qvprg")) return false;
    const auto regs = unpackprogramfile(file);
    if (!regs) return false;
    memblock block(regs->size() * 2);
    for (size_t i = 0; i < regs->size(); ++i) {
        block[2 * i] = static_cast<uint8_t>((*regs)[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>((*regs)[i] >> 8);
    }
    workers::datamanager().callstatus("loadsavedprogram", {}, 0, {block});
    workers::communicator().callstatus("loadsavedprogram", {}, 0, {block});
    statusmessages().addtext("|Programmierung aus Datei gelesen:|");
    statusmessages().addtext(htmlescape(filename));  // a name from the browser is no markup
    return true;
}

}  // namespace velt
