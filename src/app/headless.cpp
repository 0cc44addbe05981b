/*
 * Fills the process-wide values from the program's own path, makes the data folder and then loads
 * settings, connections and translations. The loads come last because the folder they may need is
 * chosen and made before them.
 */
#include "app/headless.h"

#include "devicedata/connections.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "platform/system.h"
#include "webui/webtranslate.h"

namespace velt {

void startheadless(const std::string& datadir) {
    processvalues& pv = process();
    registermainthread();
    clocknow();
    std::string exe = platform::executablepath();
    replacechar(exe, '\\', '/');
    // For C:/velt/velt.exe the folder is C:/velt, the file name velt.exe and the program name
    // velt; a path without a slash gives "." as folder.
    const size_t slash = exe.rfind('/');
    pv.bindir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    pv.programfilename = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (pv.programfilename.empty()) pv.programfilename = "veltconnect";
    pv.programname = pv.programfilename.substr(0, pv.programfilename.rfind('.'));
    pv.appdatadir = startup::choosedatadir(pv.bindir, pv.programname, "", datadir);
    for (size_t p = pv.appdatadir.find('/', 1); p != std::string::npos; p = pv.appdatadir.find('/', p + 1))
        checkdir(pv.appdatadir.substr(0, p));
    // The loop before made only the parents, /var and /var/lib for /var/lib/velt; the last part
    // needs its own call.
    checkdir(pv.appdatadir);
    checkdir(pv.appdatadir + "/tmp");
    pv.profiledir = platform::getspecialfolder(platform::specialfolder::profile);
    pv.nowindow = true;
    if (fileexists(pv.appdatadir + "/logging")) filelogging = true;
    namethread("mainthread");
    platform::installstophandler([] { running = false; });
    settings::load();
    connections().load(pv.appdatadir);
    translations().loadall();
}

}  // namespace velt
