/*
 * Runs the commands that read and change the one open device record, on the data manager's thread.
 * A device read opens the folder if the serial differs from the open one, merges the blocks,
 * announces the new data, reports the outcome and, once saved, calls the merge listeners. FTP
 * events take a longer way: they are checked and added one by one, and a later command saves the
 * changed days. Other threads get at the device through commands, or through copies of its serial,
 * name and folder that are refreshed under a lock.
 */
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

// Ten minutes, the lifetime given to a packed program file in memory.
constexpr uint32_t programfilelifetimems = 600000;
// Upper limit of the year accepted by checkentry().
constexpr int ftpmaxyear = 3000;

struct state {
    devicerecord dev;  // data manager thread only
    std::mutex namelock;  // guards the two copies below
    std::string serial;
    std::string name;
    std::string folder;
    outcomecounts lastsave;  // data manager thread only: the board at the last faultsincelastlook()
    std::vector<std::function<void(const std::string&)>> mergelisteners;  // set before the thread starts
};

state& st() {
    static state s;
    return s;
}

// Has to follow each change of the record's serial, name or folder, as other threads see only
// these copies. Reading the record itself needs no lock here, because this runs on the thread that
// owns it.
void publishname() {
    state& s = st();
    std::lock_guard g(s.namelock);
    s.serial = s.dev.serial;
    s.name = s.dev.name;
    s.folder = s.dev.folder;
}

// A view without ownership: the block must outlive it, as the local blocks in devdata() do.
std::span<const uint8_t> blockspan(const memblock& b) { return {b.data(), b.size()}; }

// The write fault counted since the last look (the data manager's saves and folders are its
// own, one command at a time): what a failed save or folder reports as its cause.
writefault faultsincelastlook() {
    state& s = st();
    const outcomecounts now = outcomes().now();
    // Compares counters with the last snapshot, not with zero, so a fault from an earlier command
    // is not blamed on this one. If both kinds were counted, the full disk is named.
    const writefault fault = now.since(s.lastsave, outcome::diskfull)         ? writefault::diskfull
                             : now.since(s.lastsave, outcome::readonlyfolder) ? writefault::readonly
                                                                              : writefault::other;
    s.lastsave = now;
    return fault;
}

void opendevice(const std::string& serial) {
    state& s = st();
    const uint32_t start = msnow();
    // The result is dropped on purpose: it moves the snapshot forward, so that the note below
    // names a fault of this open only.
    faultsincelastlook();
    const openresult res = opendevicefolder(s.dev, appdatadir(), serial);
    // Done before the result is looked at, so the copies match the record after a failed open too.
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
    // A folder just made ends here, without the messages on opening time and loaded entries.
    if (res.created) {
        statusmessages().add("|Gerät| %s |angelegt|", htmlescape(s.dev.serial).c_str());
        return;
    }
    // Passes the name on to the known connections with this serial, so their list shows it.
    connections().setnameforserial(s.dev.serial, s.dev.name);
    statusmessages().add("|Gerät| %s \"%s\" |geöffnet| (%u ms)", htmlescape(s.dev.serial).c_str(),
                         htmlescape(s.dev.name).c_str(),
                         msnow() - start);
    statusmessages().add("%d |Logeinträge geladen|", static_cast<int>(s.dev.loadedlogentries));
    statusmessages().add("%d |Flaschenlogeinträge geladen|", static_cast<int>(s.dev.loadedbottleentries));
    statusmessages().add("%d |Programmstarteinträge geladen|", static_cast<int>(s.dev.loadedprogstarts));
}

// A non-empty folder is the one mark of an open device; the handlers below test this, not the
// serial.
bool deviceopen() { return !st().dev.folder.empty(); }

void tellmergesaved() {
    // Read without a lock, which is sound only because listeners are added before the thread
    // starts. They run one after another on this thread, so a slow one delays the next command.
    for (const auto& l : st().mergelisteners) l(st().dev.folder);
}

// Tells the waiting callers how a merge ended, and the user when it failed.
void reportsave(bool saved) {
    // Looked up even after a good save, so that faults counted meanwhile are not charged to a
    // later failure.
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

// Moves the block out of the command; a missing one becomes an empty block, so a read with fewer
// than four blocks can still be handled.
memblock takeblock(std::vector<memblock>& blocks, size_t i) {
    return i < blocks.size() ? std::move(blocks[i]) : memblock {};
}

bool devdata(cmd::devdata& c) {
    state& s = st();
    const std::string& serial = c.serial;
    // A serial that yields no folder name is refused before anything is opened or changed.
    if (serialforfolder(serial).empty()) {
        log_("devdata without serial");
        return false;
    }
    const memblock regs = takeblock(c.blocks, 0), log1 = takeblock(c.blocks, 1), log2 = takeblock(c.blocks, 2),
                   area = takeblock(c.blocks, 3);
    // Both sides are compared in the folder form of the serial. For the device already open the
    // folder is not read again; just the counter restarts, so that it covers this read alone.
    if (!deviceopen() || serialforfolder(serial) != s.dev.serial)
        opendevice(serial);
    else
        s.dev.newftpentries = 0;
    if (!deviceopen()) return false;  // reported by opendevice
    const deviceread read{blockspan(regs), blockspan(log1), blockspan(log2), blockspan(area)};
    const mergeresult res = mergedeviceread(s.dev, read, nowtext());
    // Published again, since the merge has worked on the record after opendevice() published it.
    publishname();
    connections().setnameforserial(s.dev.serial, s.dev.name);
    if (s.dev.newftpentries != 0) statusmessages().add("%d |neue Datensätze|", static_cast<int>(s.dev.newftpentries));
    log_("devdata %s: %u new, %u day files", s.dev.serial.c_str(), res.newentries, res.dayfileswritten);
    if (res.newentries != 0) outcomes().report(outcome::newevents, res.newentries);
    // Counted before the answer: whoever wakes on it finds the new data announced.
    datamanagerstate().newdata.note();
    reportsave(res.saved);
    // Listeners hear of saved data only, and after the outcome has been reported.
    if (res.saved) tellmergesaved();
    return res.saved;
}

bool regdata(cmd::regdata& c) {
    state& s = st();
    // Unlike devdata(), this never opens a device: registers for another serial are refused and
    // counted as a failed merge.
    if (!deviceopen() || serialforfolder(c.serial) != s.dev.serial) {
        outcomes().report(outcome::mergefailed);
        return false;
    }
    s.dev.setregisterbytes(c.registers.data(), c.registers.size());
    // The registers are already replaced in memory at this point; a failed save does not take them
    // back.
    const bool saved = saveregisters(s.dev);
    reportsave(saved);
    return saved;
}

bool setcurrentname(cmd::setcurrentdevicename& c) {
    state& s = st();
    // Cut first, so that the connections, the record and the published copies get the same text.
    const std::string name = c.devicename.substr(0, maxdevicenamechars);
    if (!deviceopen()) {
        log_("setcurrentdevicename without a device");
        return false;
    }
    connections().setnameforserial(s.dev.serial, name);
    setdevicename(s.dev, name);
    publishname();
    return true;
}

void checkentry(cmd::checkentry& c) {
    state& s = st();
    const logfilerecord& r = c.record;
    // Events for a device that is not open are dropped without a message.
    if (!deviceopen() || serialforfolder(c.serial) != s.dev.serial) return;
    // The day file keeps bytes and 16-bit words: anything wider could not be stored as given.
    const bool valid = r.day >= 1 && r.day <= 31 && r.month >= 1 && r.month <= 12 && r.year >= 1900 &&
                       r.year <= ftpmaxyear && r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59 &&
                       r.second >= 0 && r.second <= 59 && r.p0 >= 0 && r.p0 <= 255 && r.code >= 1 &&
                       r.code <= 254 && r.p1 >= 0 && r.p1 <= 0xFFFF && r.p2 >= 0 && r.p2 <= 0xFFFF && r.p3 >= 0 &&
                       r.p3 <= 0xFFFF;
    // For example, p1 = 65536 is refused, as a 16-bit word would keep 0 of it. Codes 0 and 255 are
    // refused as well, although they would fit a byte.
    if (!valid) {
        log_("checkentry: record out of range: %s", commandlogline(c).c_str());
        return;
    }
    datedlogentry e;
    e.day = r.day;
    e.month = r.month;
    e.year = r.year;
    // The values are given by position, with p0 last, after p3.
    e.entry = logentry{r.code, r.hour, r.minute, r.second, r.p1, r.p2, r.p3, r.p0};
    adddeviceevent(s.dev, e);
}

// True when the events before it reached the open device of the given serial (when one is
// given) and every changed day was saved.
bool saveandinformui(cmd::saveandinformui& c) {
    state& s = st();
    // An empty serial means whichever device is open.
    const bool thisdevice = deviceopen() && (c.serial.empty() || serialforfolder(c.serial) == s.dev.serial);
    if (!thisdevice) return false;
    const daysaveresult res = savechangeddays(s.dev);
    for (const calendardate& d : res.saved)
        statusmessages().add("|FTP-Daten vom| %02d.%02d.%04d |gelesen|", d.day, d.month, d.year);
    // Part of the days may be saved while others fail. Then the pages and listeners are told of
    // the saved ones, the failure is reported, and the answer is still false.
    if (!res.saved.empty()) datamanagerstate().newftpdata.note();
    if (!res.ok) reportsave(false);
    if (!res.saved.empty()) tellmergesaved();
    return res.ok;
}

std::string saveprogs(cmd::saveprogs&) {
    state& s = st();
    if (!deviceopen()) return {};
    const std::string name = programfilename(s.dev.serial, s.dev.name);
    const std::vector<uint8_t> file = packprogramfile(s.dev);
    // An empty name tells the caller that there is no file, whether packing or storing failed.
    if (file.empty() ||
        !memfiles().save(name, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                         programfilelifetimems)) {
        log_("saveprogs: could not store %s", name.c_str());
        return {};
    }
    return name;
}

bool loadsavedprogram(cmd::loadsavedprogram& c) {
    const memblock& block = c.program;
    std::vector<uint16_t> regs(programdataregisters, 0);
    // Low byte first: 0x34, 0x12 gives 0x1234. Registers beyond the block stay 0, surplus bytes
    // are ignored, and so is a lone last byte: five bytes fill two registers.
    for (size_t i = 0; i < regs.size() && 2 * i + 1 < block.size(); ++i)
        regs[i] = static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
    loadprogramregisters(st().dev.regs, regs);
    return true;
}

}  // namespace

datamanagerflags& datamanagerstate() {
    static datamanagerflags f;
    return f;
}

devicerecord& currentdevice() {
    // The returned reference is not guarded by any lock, so the calling thread is checked before
    // it is handed out.
    workers::datamanager().checkonitsthread("currentdevice()");
    return st().dev;
}

void onmergesaved(std::function<void(const std::string& folder)> listener) {
    st().mergelisteners.push_back(std::move(listener));
}

std::string currentdeviceserial() {
    // The returned copy is made before the guard lets go of the lock.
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

// Each of the four address parts sits in a register of its own, in consecutive registers.
ipv4 assignedaddress(const devicerecord& d) {
    ipv4 a{};
    for (size_t i = 0; i < 4; ++i) a[i] = d.regs[size_t(regdhcpaddress) + i];
    return a;
}

cmd::mailview getmailconfig(cmd::getmailconfig&) {
    const devicerecord& d = st().dev;
    cmd::mailview v{d.mail, {}};
    // The flags are not part of the mail settings: each is one bit of its own register, and the
    // other bits are masked out.
    for (int i = 0; i < mailflagcount; ++i) v.flags[size_t(i)] = (d.regs[size_t(regmailflags + i)] & mailflagbit) != 0;
    return v;
}

cmd::setmailflags::result setmailflags(cmd::setmailflags& c) {
    std::vector<uint16_t>& regs = st().dev.regs;
    cmd::setmailflags::result out{};
    for (size_t i = 0; i < size_t(mailflagcount); ++i) {
        // A reference into the record, so the change takes effect there; the other bits of the
        // register stay. A flag marked neither on nor off is left alone, but its whole register
        // value is returned too.
        uint16_t& r = regs[size_t(regmailflags) + i];
        if (c.flags[i] == cmd::setmailflags::change::on) r |= mailflagbit;
        else if (c.flags[i] == cmd::setmailflags::change::off) r &= uint16_t(~mailflagbit);
        out[i] = r;
    }
    return out;
}

}  // namespace

// The handlers reach the record through st(), so any worker they are added to works on the same
// state.
void registerdatamanagercommands(datamanagerworker& w) {
    w.handle<cmd::devdata>(devdata);
    w.handle<cmd::regdata>(regdata);
    w.handle<cmd::openoffline>([](cmd::openoffline& c) {
        if (serialforfolder(c.serial).empty()) return false;
        // Opens the folder even if this device is open already, which reads it afresh. The pages
        // are told in either case, and the answer says whether a device is open afterwards.
        opendevice(c.serial);
        datamanagerstate().newdata.note();
        return deviceopen();
    });
    w.handle<cmd::setcurrentdevicename>(setcurrentname);
    w.handle<cmd::getdatalist>([](cmd::getdatalist& c) {
        using list = cmd::getdatalist::list;
        return c.which == list::days ? st().dev.daylist() : st().dev.bottlelist(c.which == list::bottleswithcurrent);
    });
    w.handle<cmd::checkentry>(checkentry);
    w.handle<cmd::saveandinformui>(saveandinformui);
    w.handle<cmd::resetnewentries>([](cmd::resetnewentries&) { st().dev.newftpentries = 0; });
    w.handle<cmd::lognewftpentries>([](cmd::lognewftpentries&) {
        // The message is shown for zero entries as well; the outcome is counted only when there
        // are some. Resetting the counter afterwards keeps the same entries from being counted
        // twice.
        statusmessages().add("|FTP beendet,| %d |neue Einträge|", static_cast<int>(st().dev.newftpentries));
        if (st().dev.newftpentries != 0) outcomes().report(outcome::newevents, st().dev.newftpentries);
        st().dev.newftpentries = 0;
    });
    w.handle<cmd::getprograminfo>([](cmd::getprograminfo& c) { return programdescription(st().dev, c.program); });
    w.handle<cmd::getprogramactivestatus>(
        [](cmd::getprogramactivestatus& c) { return programactive(st().dev, c.program); });
    w.handle<cmd::saveprogs>(saveprogs);
    w.handle<cmd::loadsavedprogram>(loadsavedprogram);
    w.handle<cmd::readipconfig>([](cmd::readipconfig&) {
        if (deviceopen()) readipconfig(st().dev);
    });
    w.handle<cmd::readmailconfig>([](cmd::readmailconfig&) {
        if (deviceopen()) readmailconfig(st().dev);
    });
    // Combines the settings held in the record with the address taken from the registers.
    w.handle<cmd::getipconfig>([](cmd::getipconfig&) { return cmd::ipview{st().dev.ip, assignedaddress(st().dev)}; });
    // The addresses were checked by the page.
    w.handle<cmd::setipconfig>([](cmd::setipconfig& c) {
        const bool read = st().dev.ip.fromdevice;  // typed values do not make them the device's
        st().dev.ip = c.ip;
        st().dev.ip.fromdevice = read;
    });
    // Changes the switch in the record only and returns the address found in the registers.
    w.handle<cmd::setdhcp>([](cmd::setdhcp& c) {
        st().dev.ip.dhcp = c.on;
        return assignedaddress(st().dev);
    });
    w.handle<cmd::getmailconfig>(getmailconfig);
    w.handle<cmd::setmailflags>(setmailflags);
}

void installdatamanager() {
    registerdatamanagercommands(workers::datamanager());
    // Loading waits for the start-up stage instead of running here. The hook answers true whatever
    // load() met, so a missing list does not count as a failure.
    startup::addhook(startup::stage::state, "connections", [] {
        connections().load(appdatadir());
        return true;
    });
}

std::optional<programload> loaduploadedprogram(const std::string& filename, std::span<const uint8_t> file) {
    if (!endswith(filename, ".qvprg")) return std::nullopt;
    // The image is checked before anything is posted, so an invalid file changes neither worker.
    const auto regs = unpackprogramfile(file);
    if (!regs) return std::nullopt;
    memblock block(regs->size() * 2);
    for (size_t i = 0; i < regs->size(); ++i) {
        // Low byte first, the order loadsavedprogram() reads: 0x1234 is laid down as 0x34, 0x12.
        block[2 * i] = static_cast<uint8_t>((*regs)[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>((*regs)[i] >> 8);
    }
    // Each command gets its own copy of the block, as the two workers handle them independently.
    // The messages below say that the file was read, not that the loads are done; the tickets tell
    // that.
    programload loaded{workers::datamanager().post(cmd::loadsavedprogram{block}),
                       workers::communicator().post(cmd::loadsavedprogram{block})};
    statusmessages().addtext("|Programmierung aus Datei gelesen:|");
    statusmessages().addtext(htmlescape(filename));  // a name from the browser is no markup
    return loaded;
}

}  // namespace velt
