/*
 * Gives the pages their view of the device link and draws the progress of a device read. State,
 * display and change marks are read straight from devicelink(), while commands are posted to the
 * communicator's queue, some handing back a ticket for the result. For progress, a readprogress
 * becomes a progressline, and progressstatus swaps its HTML form in the shared status messages.
 * The connect calls and cancel() work on one shared flag.
 */
#include "app/devicelinkview.h"

#include <algorithm>

#include "device/communicatorthread.h"
#include "devicedata/datamanager.h"
#include "foundation/clock.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"

namespace velt::linkview {

namespace {

constexpr int barwidth = 70;
constexpr uint32_t repeatms = 2000;
// The time left is shown from 0.9 s to 5 minutes only.
constexpr double remainingmin = 900, remainingmax = 300000;

}  // namespace

// Percentage and time left come from done and total, the speed from linebytes over elapsedms. With
// total 100000, done 50000 and 60000 line bytes in 3000 ms, the line is at 50 %, 20000 bytes a
// second, with 2500 ms left. A total of 0 gives an empty line at 0 %.
progressline makeprogressline(const readprogress& p) {
    progressline line;
    if (p.total == 0) return line;
    // Without the cap a done above total would pass 100 % and make the unsigned total - done wrap
    // to a huge value.
    const uint32_t done = std::min(p.done, p.total);
    // The product needs 64 bits: done * 100 leaves 32 bits from about 43 million on.
    line.percent = static_cast<int>(static_cast<uint64_t>(done) * 100 / p.total);
    if (p.elapsedms > 0 && p.linebytes > 0) {
        const double speed = static_cast<double>(p.linebytes) * 1000.0 / p.elapsedms;
        const double remaining = static_cast<double>(p.total - done) / speed * 1000.0;
        if (remaining >= remainingmin && remaining < remainingmax)
            line.speed = " " + durationtext(static_cast<uint32_t>(remaining)) + ",";
        line.speed += " " + sizetext(speed) + "/sec";
    }
    return line;
}

std::string progressline::html() const {
    // The mark sits in the outer bar's style, so removenewest can find this line again. At 53 %
    // the inner bar is 53 * 70 / 100 = 37 pixels wide.
    return strprintf(
        "<table border=\"0\"><tr><td>%d&#37;</td><td>"
        "<div style=\"width:%dpx;height:8px;border:1px solid #000088;%s\">"
        "<div style=\"width:%dpx;height:8px;background-color:#000088;\"></div></div>"
        "</td><td>%s</td><tr></table>",
        percent, barwidth, mark, percent * barwidth / 100, htmlescape(speed).c_str());
}

std::string progressline::text() const { return std::to_string(percent) + "%" + speed; }

void progressstatus::show(const readprogress& p) {
    const progressline line = makeprogressline(p);
    const uint32_t now = msnow();
    if (line.percent == 0) return;
    // The unsigned difference stays right when the millisecond count wraps.
    if (line.percent == lastpercent_ && now - lastshown_ <= repeatms) return;
    lastpercent_ = line.percent;
    lastshown_ = now;
    statusmessages().removenewest(progressline::mark);
    statusmessages().addtext(line.html());
}

void progressstatus::hide() {
    statusmessages().removenewest(progressline::mark);
    // Back at 0, the first nonzero percentage of the next read is shown at once, even if it equals
    // the last one shown.
    lastpercent_ = 0;
}

state current() {
    communicator::identity i = devicelink().linkinfo();
    return {i.type, i.address, i.serial, i.name};
}

account currentaccount() {
    communicator::identity i = devicelink().linkinfo();
    return {i.user, i.password};
}

std::string problemtext(connectproblem why) {
    switch (why) {
    case connectproblem::unreachable: return "|keine Antwort|";
    case connectproblem::rejected: return "|Anmeldung abgelehnt|";
    case connectproblem::notsampler: return "|kein Probenehmer|";
    case connectproblem::busy: return "|wird anderswo gelesen|";
    case connectproblem::failed: break;
    }
    return "|Fehler TCP-Verbindung|";
}

void cancel() { devicelink().cancelconnect = true; }

image display() { return devicelink().displayimage(); }
bool displaychangedsince(uint64_t& seen) { return devicelink().displaychanged.changedsince(seen); }
bool reloadedsince(uint64_t& seen) { return devicelink().reloaded.changedsince(seen); }

void setclock() { workers::communicator().post(cmd::setpctime {}); }
void reboot() { workers::communicator().post(cmd::reboot {}); }
void key(const std::string& name) { workers::communicator().post(cmd::key {name}); }
void changeaccount(const std::string& user, const std::string& password) {
    workers::communicator().post(cmd::changeuserpass {user, password});
}
void writeregisters(uint32_t first, uint32_t count, std::vector<uint8_t> values) {
    workers::communicator().post(cmd::writeregsptr {first, count, std::move(values)});
}
void keeppanelalive() { devicelink().keeppanelalive(); }

ticket<cmd::connectresult> connectusb() {
    // Cleared before the post, so that a cancel() left over from an earlier attempt is not carried
    // into this one.
    devicelink().cancelconnect = false;
    return workers::communicator().post(cmd::connect {});
}

ticket<cmd::connectresult> connecttcp(const std::string& host, const std::string& user, const std::string& password,
                                      bool traffic) {
    devicelink().cancelconnect = false;
    return workers::communicator().post(cmd::connect {cmd::connect::via::tcp, host, user, password, traffic});
}

ticket<done> disconnect() { return workers::communicator().post(cmd::disconnect {}); }

ticket<bool> setdevicename(const std::string& name) {
    // Both workers get the new name, but the ticket returned is the communicator's; the data
    // manager's result is not reported.
    workers::datamanager().post(cmd::setcurrentdevicename {name});
    return workers::communicator().post(cmd::setcurrentdevicename {name});
}

ticket<bool> reload() { return workers::communicator().post(cmd::reload {}); }

}  // namespace velt::linkview
