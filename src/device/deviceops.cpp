// What the communicator does with a connected sampler: the device reads and their hand-over to
// the data manager, register writes and the service operations.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "device/communicator.h"
#include "device/cyclepacer.h"
#include "device/devicelinks.h"
#include "device/devtext.h"
#include "device/outlets.h"
#include "foundation/statusmessages.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "platform/system.h"

namespace velt {

namespace {

const logmodule log_{"comm"};

// Also the end of the range deviceread() clears: after a TCP read, bytes 27840 to 27999 of the
// image become zero.
constexpr std::uint32_t kusbregbytes = 28000;
constexpr std::uint32_t ktcpregbytes = 27840;  // 58 blocks: registers 0 to 13919
constexpr std::size_t kserialoffset = 4;
constexpr std::size_t ktextmax = 99;
constexpr std::uint32_t knamereg = 4140;
constexpr std::size_t knamebytes = 20;
constexpr std::uint32_t ktcpsettlems = 100;  // after the wake-up line of a TCP read

constexpr std::uint32_t kprogfirst = 8000;
// 136 blocks of kpiece registers are 1360 registers, 8000 to 9359; a saved program image covers
// the first 1350 of them.
constexpr std::uint32_t kprogblocks = 136;
constexpr std::uint32_t kprogimageregs = 1350;
constexpr std::uint32_t kprogactive = 8151;
constexpr std::uint32_t kprograms = 12;      // sampling programs the device holds
constexpr std::uint32_t kprogstride = 100;   // registers of one program
constexpr std::uint32_t kpiece = 10;
constexpr std::uint32_t kclockreg = 127;
// Six date and time fields and one closing register that setpctime() sets to 1.
constexpr std::uint32_t kclockregs = 7;

constexpr int kloginattempts = 5;  // logins tried before the web server reset
constexpr int kresetpausems = 1000;
constexpr int krestartwaitcycles = 400;
constexpr int kanswercycles = 1000;
constexpr int kenqevery = 100;     // ENQ once a second while waiting for the account prompt
constexpr int krepeat = 10;
// Restart and account lines go more than once: the console may drop lines while it switches.
constexpr int krestartrepeats = 3;
constexpr int kmonitorrepeats = 3;
constexpr std::uint32_t krestartflushms = 100;  // the restart lines leave before the port closes

// Ends at the first zero byte, after max bytes or at the end of the image, so the field needs no
// terminator. An offset past the end gives an empty text.
std::string textat(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t max) {
    std::string s;
    for (std::size_t i = offset; i < image.size() && s.size() < max && image[i] != 0; ++i)
        s += static_cast<char>(image[i]);
    return s;
}

// A setting that is absent leaves just the command word and its blank.
std::string servicepassword(const char* name) { return "pw " + settings::gettext(name).value_or(""); }

}  // namespace

// The buffers get their full size here and keep it; the copies into the image rely on that and do
// not resize it.
communicator::communicator()
    : image_(kimagebytes, 0),
      log1_(klog1bytes, 0),
      log2_(klog2bytes, 0),
      bottles_(kbottlebytes, 0) {}

// Defined here rather than in the header because destroying link_ needs the complete link type
// from devicelinks.h.
communicator::~communicator() = default;

// Registers lie in the image low byte first: bytes 0x34 0x12 read as 0x1234. A register beyond the
// image reads as 0.
std::uint16_t communicator::reg(std::uint32_t r) const {
    // The 64-bit product keeps a large r from wrapping round to a valid index.
    if (2ull * r + 1 >= image_.size()) return 0;
    return static_cast<std::uint16_t>(image_[2 * r] | image_[2 * r + 1] << 8);
}

// Changes the image only; the device gets the value with a later writeregisters(). A register
// beyond the image is ignored.
void communicator::setreg(std::uint32_t r, std::uint16_t value) {
    if (2ull * r + 1 >= image_.size()) return;
    image_[2 * r] = static_cast<std::uint8_t>(value & 0xFF);
    image_[2 * r + 1] = static_cast<std::uint8_t>(value >> 8);
}

void communicator::takeidentity() {
    // One rule over both links, so a device keeps one folder and one history.
    const std::string serial = serialname(textat(image_, kserialoffset, ktextmax));
    // Other threads read these texts through linkinfo(), so both change under the lock; the serial
    // is worked out before it is taken.
    std::lock_guard g(identitylock_);
    serialnumber = serial;
    // A register number doubles to a byte offset: 4140 starts at byte 8280.
    devicename = devicetoutf8(textat(image_, 2 * knamereg, knamebytes));
}

// Returns copies taken under the lock, so the texts cannot change while a caller uses them. The
// connection type is atomic and is set outside this lock, so it can be a moment newer or older
// than the texts.
communicator::identity communicator::linkinfo() const {
    std::lock_guard g(identitylock_);
    return {type.load(), connectionname, serialnumber, devicename, saveduser, savedpassword, clockdifference_,
            readbytes_};
}

void communicator::takeclock() {
    // Day, month, year, hour, minute, second in local time, as the clock command writes them.
    const int day = reg(kclockreg), month = reg(kclockreg + 1), year = reg(kclockreg + 2), hour = reg(kclockreg + 3),
              minute = reg(kclockreg + 4), second = reg(kclockreg + 5);
    // Stays empty when the registers hold no plausible date or the conversion fails, so an unset
    // device clock is not reported as a huge difference.
    std::optional<std::int64_t> diff;
    if (year >= 1970 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 &&
        minute < 60 && second < 60) {
        const std::time_t device = platform::calendartimeoflocal(year, month, day, hour, minute, second);
        // Positive when the device is ahead: 12:00:30 on the device against 12:00:00 here gives
        // 30.
        if (device != std::time_t(-1)) diff = std::int64_t(device) - std::int64_t(std::time(nullptr));
    }
    std::lock_guard g(identitylock_);
    clockdifference_ = diff;
}

// The message mixes two spans: the duration counts from progress_.start, the rate from `since`,
// the start of the reading itself.
void communicator::readsdone(std::uint32_t bytesin, std::uint32_t since) {
    {
        std::lock_guard g(identitylock_);
        readbytes_ = bytesin;
    }
    // At least 1 ms, so the rate never divides by zero. 200000 bytes in 4000 ms give 50000 per
    // second.
    std::uint32_t elapsed = std::max<std::uint32_t>(1, msnow() - since);
    statusmessages().add("|Daten gelesen.| (%s, %s/sec)",
                    durationtext(msnow() - progress_.start).c_str(),
                    sizetext(static_cast<double>(bytesin) * 1000.0 / elapsed).c_str());
}

const communicator::readplan& communicator::usblink::plan() const {
    // Static, because the plan's span only points at this array. The two log areas adjoin: 65536 +
    // 49152 = 114688.
    static constexpr readarea areas[] = {{65536, 49152, readarea::log1, "error logmem"},
                                         {114688, 32768, readarea::log2, "error logmem2"},
                                         {524288, 64000, readarea::bottles, "error btlprgmem"}};
    // With registersonly false, a "reloadreg" over USB becomes a full read. Each area gets two
    // attempts.
    static constexpr readplan p{kusbregbytes, areas, 2, false, -1};
    return p;
}

// The second log area is not read over TCP: it goes on empty so it yields no records.
const communicator::readplan& communicator::tcplink::plan() const {
    // Without error texts a failed area ends the read with no message of its own. Both lengths are
    // whole blocks of 480 bytes, like the registers: 100 and 134 blocks.
    static constexpr readarea areas[] = {{65536, 48000, readarea::log1, nullptr},
                                         {524288, 64320, readarea::bottles, nullptr}};
    static constexpr readplan p{ktcpregbytes, areas, 1, true, 3};
    return p;
}

void communicator::tcplink::beforeread() {
    tcp.sendline(" ");
    running.sleep(ktcpsettlems);
}

// Called in every read whose registers arrived, reloads included, once takeidentity() has set the
// serial number.
void communicator::tcplink::identified() { outlets::peer().recordserial(c_.savedhost, c_.serialnumber); }

// The traffic log holds the connect and the first read only.
void communicator::tcplink::firstreadended() {
    // Writing also empties the log, and it runs after a failed first read too, since connect()
    // calls this before it closes the link.
    c_.writetrafficlog(tcp);
    tcp.trafficflag = false;
}

void communicator::tcplink::firstreaddone() {
    // Ends an FTP read still under way before the next is handed on; its ticket goes into the
    // answer to the connect.
    outlets::peer().cancelftp();
    c_.lastsync = outlets::peer().ftpread(c_.savedhost, c_.saveduser, c_.savedpassword, c_.serialnumber);
}

// Reads the registers, names the device from them, then reads the data areas and hands everything
// on. Needs link_ to be set, which the callers ensure. If a data area fails, the image is already
// the new one while the log and bottle buffers keep their previous contents.
bool communicator::deviceread(readmode mode) {
    link& l = *link_;
    const readplan& plan = l.plan();
    // Takes both the caller's wish and a link that supports it; otherwise the data areas are read
    // as well.
    const bool regsonly = mode == readmode::registersonly && plan.registersonly;
    l.beforeread();
    // A first read keeps the byte count as connecting left it; later reads count from zero.
    if (mode != readmode::first) l.port().setreceived(0);
    std::uint32_t total = plan.registerbytes;
    if (!regsonly)
        for (const readarea& a : plan.areas) total += a.length;
    beginreadprogress(total);

    // Read into a separate buffer, so a failed read leaves the image as it was.
    std::vector<std::uint8_t> regs(plan.registerbytes);
    if (!l.read(memory::registers, 0, plan.registerbytes, regs)) return false;
    readin(plan.registerbytes);
    std::copy(regs.begin(), regs.end(), image_.begin());
    // Registers a link does not read are kept empty rather than stale.
    std::fill(image_.begin() + plan.registerbytes, image_.begin() + kusbregbytes, 0);
    // Must come before the claim below, which goes by the serial number just read.
    takeidentity();
    outlets::peer().hideprogress();
    if (mode == readmode::first) {
        takeclock();
        // One reader per device: the lock of its folder (a collection, a read or a page has it).
        if (!outlets::peer().claimdevice(serialnumber)) {
            // Tells connect() to report the device as busy instead of adding the general read
            // error.
            lastproblem = connectproblem::busy;
            statusmessages().add("%s: |Das Gerät wird gerade anderswo gelesen (Seite, Sammlung oder Lesebefehl).|",
                                 htmlescape(serialnumber).c_str());
            return false;
        }
    }
    if (mode == readmode::first)
        statusmessages().add("%s \"%s\"", htmlescape(serialnumber).c_str(),
                        htmlescape(devicename).c_str());
    // Comes after the claim, so a device that is busy elsewhere is not recorded for this host.
    l.identified();

    const std::uint32_t since = progress_.readstart;
    if (regsonly) {
        endprogress();
        readsdone(l.port().received(), since);
        // Only the registers are handed on; the logs, the bottle data and the display refresh stay
        // as they are.
        lastmerge = outlets::peer().regdata(serialnumber, image_);
        return true;
    }
    // Fresh buffers, taken over once the whole read succeeded; an area the link does not read
    // goes on empty.
    std::vector<std::uint8_t> log1(klog1bytes, 0), log2(klog2bytes, 0), bottles(kbottlebytes, 0);
    // Indexed by readarea::buffer, so the order must match that enum: log1, log2, bottles.
    std::vector<std::uint8_t>* into[] = {&log1, &log2, &bottles};
    for (const readarea& a : plan.areas) {
        bool ok = false;
        // A stop or a cancelled connect ends the attempts, and the check below then returns
        // without an error message.
        for (int attempt = 0; attempt < plan.attempts && !ok && !stopping(); ++attempt)
            ok = l.read(memory::data, a.address, a.length, *into[a.into]);
        if (!ok) {
            if (a.error && !stopping()) statusmessages().add("%s", a.error);
            return false;
        }
        readin(a.length);
    }
    log1_ = std::move(log1);
    log2_ = std::move(log2);
    bottles_ = std::move(bottles);
    endprogress();
    readsdone(l.port().received(), since);
    refresh_ = plan.refresh;
    lastmerge = outlets::peer().devdata(serialnumber, {image_, log1_, log2_, bottles_});
    displaychanged.note();
    // Last, so the FTP read starts only once the device data has been handed on.
    if (mode == readmode::first) l.firstreaddone();
    return true;
}

bool communicator::reload() {
    startprogress();
    const bool ok = link_ && deviceread(readmode::reload);
    progress_.on = false;
    // Noted after a failed read or without a link as well, so whoever watches for the end of a
    // reload sees it.
    reloaded.note();
    return ok;
}

bool communicator::reloadreg() {
    startprogress();
    const bool ok = link_ && deviceread(readmode::registersonly);
    progress_.on = false;
    return ok;
}

// Sends registers 8000 to 9359 in pieces of ten and stops at the first failure; pieces sent before
// it stay written.
bool communicator::sendprogs() {
    statusmessages().add("|Schreibe Programmdaten...|");
    const std::uint32_t t0 = msnow();
    for (std::uint32_t i = 0; i < kprogblocks; ++i) {
        if (!writeregisters(kprogfirst + kpiece * i, kpiece)) {
            statusmessages().add("|Fehler Programmdaten schreiben.|");
            return false;
        }
    }
    statusmessages().add("|Programmdaten geschrieben.| %ums", msnow() - t0);
    return true;
}

// Puts a saved program into the image only; sendprogs() is what sends it. Bytes beyond the first
// 2700 are ignored, and a shorter image is refused before anything changes.
bool communicator::loadsavedprogram(std::span<const std::uint8_t> program) {
    if (program.size() < 2 * kprogimageregs) {
        log_("program image of %zu bytes is too short", program.size());
        return false;
    }
    std::copy_n(program.begin(), 2 * kprogimageregs, image_.begin() + 2 * kprogfirst);
    // Clears registers 8151, 8251 and so on up to 9251, one for each program. It has to follow the
    // copy, which would overwrite them.
    for (std::uint32_t k = 0; k < kprograms; ++k) setreg(kprogactive + kprogstride * k, 0);
    programchanged = true;
    return true;
}

bool communicator::writeregsptr(std::uint32_t first, std::uint32_t count,
                                std::span<const std::uint8_t> values) {
    // Subtracting avoids the overflow of first + count: with first 10 and count 4294967295 the sum
    // would wrap to 9 and pass. The test of `first` before it keeps the subtraction from going
    // below zero.
    if (count == 0 || first >= kregisters || count > kregisters - first ||
        values.size() < 2ull * count) {
        log_("writeregsptr: %u registers at %u do not fit", count, first);
        return false;
    }
    // The image takes the values first, because writeregisters() is given only register numbers
    // and no data.
    std::copy_n(values.begin(), 2 * count, image_.begin() + 2 * first);
    bool ok = true;
    // 23 registers go out as 10, 10 and 3; the first failure ends the loop.
    for (std::uint32_t done = 0; done < count && ok; done += kpiece)
        ok = writeregisters(first + done, std::min(kpiece, count - done));
    return ok;
}

bool communicator::setdevicename(const std::string& name) {
    // Clears the whole field, so a shorter name leaves no tail of the old one.
    std::fill_n(image_.begin() + 2 * knamereg, knamebytes, 0);
    // Cut after the conversion, because the limit of 20 counts bytes as the device stores them.
    const std::string stored = utf8todevice(name).substr(0, knamebytes);
    std::copy(stored.begin(), stored.end(), image_.begin() + 2 * knamereg);
    constexpr std::uint32_t half = knamebytes / 4;  // 5 registers
    // Two writes of five registers, 4140 to 4144 and 4145 to 4149. The known device name changes
    // only when both succeeded.
    if (!writeregisters(knamereg, half) || !writeregisters(knamereg + half, half)) {
        statusmessages().add("|Fehler Ger&auml;tenamen setzen|");
        return false;
    }
    {
        std::lock_guard g(identitylock_);
        devicename = devicetoutf8(stored);
    }
    statusmessages().add("|Name| \"%s\" |geschrieben|", htmlescape(devicetoutf8(stored)).c_str());
    return true;
}

bool communicator::setpctime() {
    statusmessages().add("|Setze PC-Zeit|");
    clocktime t = clocknow();
    // The first six follow the order in which takeclock() reads them back: day in register 127
    // through second in 132.
    const int values[kclockregs] = {t.day, t.month, t.year, t.hour, t.minute, t.second, 1};
    for (std::uint32_t i = 0; i < kclockregs; ++i)
        setreg(kclockreg + i, static_cast<std::uint16_t>(values[i]));
    return writeregisters(kclockreg, kclockregs);
}

// Gives no result: without a link sendline() returns false and nothing is sent.
void communicator::reboot() {
    const std::string pw = servicepassword("servicepassreboot");
    for (int i = 0; i < krestartrepeats; ++i) {
        if (i > 0) sendline("");
        sendline(pw);
        sendline("exit");
    }
}

void communicator::restartusb() {
    // The restart opens every serial port itself: a USB connection ends first.
    if (type == conntype::usb) disconnect();
    const std::string pw = servicepassword("servicepassreboot");
    const std::string ports = serialport::listports();
    for (std::string_view listed : textlines(ports)) {
        const std::string line(listed);
        serialport serial;
        if (line.empty() || !serial.open(line)) continue;
        // The same opening as in devicesearch(), but no answer is awaited: each port that opens
        // gets the restart lines.
        serial.write("\x04", true);
        for (int i = 0; i < transport::kwakelines; ++i) serial.sendline("", true);
        for (int i = 0; i < krestartrepeats; ++i) {
            serial.sendline(pw, true);
            serial.sendline("exit");
            serial.sendline("", true);
        }
        running.sleep(krestartflushms);
        serial.close();
    }
}

// Logs in for the reset command alone, gives the device time to restart, then logs in again for
// the normal session. The result is that of the last login.
bool communicator::resetwebserver() {
    statusmessages().add("|Webserver reset|");
    if (!tcpsession()) {
        log_("resetwebserver needs a TCP connection");
        return false;
    }
    // Stays valid across the logins below, because tcplogin() reuses an existing TCP link.
    tcpclient& tcp = tcpsession()->tcp;
    const std::string host = savedhost, user = saveduser, pass = savedpassword;
    tcp.disconnect();
    for (int i = 0; i < kloginattempts; ++i) {
        // Login only: it ends at the login confirmation, without the switch to the monitor. If all
        // five attempts fail, the waits and the final login still follow.
        if (tcplogin(host, user, pass, true, true, false)) {
            tcp.sendline("reset");
            break;
        }
    }
    running.sleep(kresetpausems);
    tcp.disconnect();
    // 400 cycles of 10 ms: 4 seconds.
    running.sleep(krestartwaitcycles * cyclepacer::kcyclems);
    return running && tcplogin(host, user, pass, true, false, false);
}

// Waits up to `cycles` x 10 ms for a console line containing `text`.
bool communicator::waitline(tcpclient& tcp, const char* text, int cycles) {
    auto lines = [&] {
        tcp.poll();
        std::string line;
        // Lines before the match are used up; those after it stay for the next reader.
        while (tcp.getline(line, transport::kconsoleline))
            if (devtext::contains(line, text)) return true;
        return false;
    };
    cyclepacer pacer;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (stopping()) return false;
        if (pacer.wait(tcp, lines)) return true;
    }
    return false;
}

// Changes user and password in two confirmed steps and keeps track of what the device has accepted
// so far, so a failure halfway still leaves credentials that fit the device.
bool communicator::changeuserpass(const std::string& user, const std::string& password) {
    const std::string host = savedhost, olduser = saveduser, oldpass = savedpassword;
    const std::string serialno = serialnumber;
    std::string nowuser = olduser, nowpass = oldpass;  // what the device holds
    // Runs on every outcome. If the user was confirmed but the password was not, it stores the new
    // user with the old password; if nothing changed, no credentials are passed on.
    auto remember = [&] {
        {
            std::lock_guard g(identitylock_);
            saveduser = nowuser;
            savedpassword = nowpass;
        }
        if (nowuser == olduser && nowpass == oldpass) return;
        outlets::peer().storecredentials(serialno, nowuser, nowpass);
    };

    bool ok = false;
    tcplink* session = tcpsession();
    if (!session) log_("changeuserpass needs a TCP connection");
    // Ends the running session so that the login starts at a fresh console.
    if (session) session->tcp.disconnect();
    if (session && tcplogin(host, olduser, oldpass, true, true, false)) {
        tcpclient& tcp = session->tcp;
        tcp.sendline(" ");
        // The account prompt: knock with ENQ every second until it shows.
        auto prompt = [&] {
            cyclepacer pacer;
            auto lines = [&] {
                tcp.poll();
                std::string line;
                while (tcp.getline(line, transport::kconsoleline))
                    if (devtext::contains(line, "Kaplog")) return true;
                return false;
            };
            for (int cycle = 0; cycle < kanswercycles; ++cycle) {
                if (stopping()) return false;
                // Sent at cycles 100, 200 and so on up to 900, so at most nine times in the 10
                // seconds.
                if (cycle > 0 && cycle % kenqevery == 0) tcp.sendline("\x05");
                if (pacer.wait(tcp, lines)) return true;
            }
            return false;
        };
        if (prompt()) {
            for (int i = 0; i < krepeat; ++i) tcp.sendline("user user " + user);
            if (waitline(tcp, "Zugangsdaten", kanswercycles)) {
                // Set only after the device answered; remember() relies on this.
                nowuser = user;
                // Drops answers already received for the repeated user lines, since the wait for
                // the password looks for the same word.
                tcp.drainlines();
                for (int i = 0; i < krepeat; ++i) tcp.sendline("user pass " + password);
                if (waitline(tcp, "Zugangsdaten", kanswercycles)) {
                    nowpass = password;
                    // The same command tcplogin() sends for its monitor step.
                    for (int i = 0; i < kmonitorrepeats; ++i) tcp.sendline("telnet");
                    ok = true;
                }
            }
        }
    }
    remember();
    statusmessages().add(ok ? "|Benutzerdaten geändert.|" : "|Fehler Benutzerdaten ändern.|");
    return ok;
}

}  // namespace velt
