/*
 * Routes each command posted to the communicator worker to one shared communicator, so the pages
 * and threads that post commands do not touch the device link themselves. What a handler returns
 * is its answer; handlers without a return value give no result. The periodic callback works on
 * the same object.
 */
#include "device/communicatorthread.h"

#include "device/firmwaretexts.h"

#include "foundation/workers.h"

namespace velt {

communicator& devicelink() {
    // Built on the first call and kept until the program ends, so the references captured by the
    // handlers stay valid.
    static communicator c;
    return c;
}

void registercommunicatorcommands() {
    communicatorworker& w = workers::communicator();
    communicator& c = devicelink();
    w.handle<cmd::connect>([&c](cmd::connect& x) {
        const bool ok = c.connect(x);
        // connect() clears these three fields at its start, so an "already connected" answer
        // carries empty ones.
        return cmd::connectresult {ok, c.lastproblem, c.lastmerge, c.lastsync};
    });
    w.handle<cmd::uploadfirmwaretextfiles>([](cmd::uploadfirmwaretextfiles&) { firmwaretexts::upload(); });
    w.handle<cmd::disconnect>([&c](cmd::disconnect&) { c.disconnect(); });
    w.handle<cmd::reload>([&c](cmd::reload&) { return c.reload(); });
    w.handle<cmd::reloadreg>([&c](cmd::reloadreg&) { return c.reloadreg(); });
    w.handle<cmd::sendprogs>([&c](cmd::sendprogs&) { return c.sendprogs(); });
    w.handle<cmd::loadsavedprogram>([&c](cmd::loadsavedprogram& x) { return c.loadsavedprogram(x.program); });
    w.handle<cmd::writeregsptr>([&c](cmd::writeregsptr& x) {
        // Tested before the call, because the parameter is unsigned and a negative count would
        // turn into a huge one.
        return x.count > 0 && c.writeregsptr(x.first, x.count, x.values);
    });
    w.handle<cmd::setcurrentdevicename>([&c](cmd::setcurrentdevicename& x) { return c.setdevicename(x.devicename); });
    w.handle<cmd::setpctime>([&c](cmd::setpctime&) { return c.setpctime(); });
    w.handle<cmd::reboot>([&c](cmd::reboot&) { c.reboot(); });
    w.handle<cmd::restartusb>([&c](cmd::restartusb&) { c.restartusb(); });
    w.handle<cmd::resetwebserver>([&c](cmd::resetwebserver&) { c.resetwebserver(); });
    w.handle<cmd::changeuserpass>([&c](cmd::changeuserpass& x) { return c.changeuserpass(x.user, x.password); });
    w.handle<cmd::key>([&c](cmd::key& x) { return c.key(x.keyname); });
    w.setperiodic([&c] { return c.periodic(); });
}

}  // namespace velt
