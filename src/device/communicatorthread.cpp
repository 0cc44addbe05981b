#include "device/communicatorthread.h"

#include "device/firmwaretexts.h"

#include "foundation/workers.h"

namespace velt {

communicator& devicelink() {
    static communicator c;
    return c;
}

void registercommunicatorcommands() {
    workerthread& w = workers::communicator();
    communicator& c = devicelink();
    w.addcommand("connect", [&c](commandcontext& x) { c.connect(x.args()); });
    w.addcommand("uploadfirmwaretextfiles", [](commandcontext&) { firmwaretexts::upload(); });
    w.addcommand("disconnect", [&c](commandcontext&) { c.disconnect(); });
    w.addcommand("reload", [&c](commandcontext&) { c.reload(); });
    w.addcommand("reloadreg", [&c](commandcontext&) { c.reloadreg(); });
    w.addcommand("sendprogs", [&c](commandcontext&) { c.sendprogs(); });
    w.addcommand("loadsavedprogram", [&c](commandcontext& x) {
        memblock program = x.takeblock(0);
        x.setvalue(c.loadsavedprogram(program) ? 1 : 0);
    });
    w.addcommand("writeregsptr", [&c](commandcontext& x) {
        int64_t first = x.number(0);
        int64_t count = x.number(1);
        memblock values = x.takeblock(0);
        bool ok = first >= 0 && count > 0 && first <= UINT32_MAX && count <= UINT32_MAX &&
                  c.writeregsptr(static_cast<uint32_t>(first), static_cast<uint32_t>(count), values);
        x.setvalue(ok ? 1 : 0);
    });
    w.addcommand("setcurrentdevicename",
                 [&c](commandcontext& x) { c.setdevicename(x.arg(0)); });
    w.addcommand("setpctime", [&c](commandcontext&) { c.setpctime(); });
    w.addcommand("reboot", [&c](commandcontext&) { c.reboot(); });
    w.addcommand("restartusb", [&c](commandcontext&) { c.restartusb(); });
    w.addcommand("resetwebserver", [&c](commandcontext&) { c.resetwebserver(); });
    w.addcommand("changeuserpass", [&c](commandcontext& x) {
        c.changeuserpass(x.arg(0), x.arg(1));
    });
    w.addcommand("key", [&c](commandcontext& x) { c.key(x.arg(0)); });
    w.setperiodic([&c] { return c.periodic(); });
}

}  // namespace velt
