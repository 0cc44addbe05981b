/*
 * Saves a configuration text into the open device's folder and queues that file for the FTP
 * thread, and switches a page's notice about unread settings. Saving comes first because the
 * queued command carries just the path.
 */
#include "app/settingsfile.h"

#include "app/pagedispatch.h"
#include "webui/webpage.h"

#include "app/pageinput.h"
#include "devicedata/datamanager.h"
#include "foundation/files.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"

namespace velt {

bool sendsettingsfile(const std::string& name, std::string_view text) {
    const std::string folder = currentdevicefolder();
    if (folder.empty()) {
        statusmessages().add("|Kein Gerät geöffnet.|");
        return false;
    }
    // The name is appended as given, so callers pass a bare file name such as ip_config.cfg.
    const std::string path = folder + "/" + name;
    // Device configurations hold passwords (the mail account's).
    if (const saveresult saved = saveprivatefile(path, text); !saved) {
        statusmessages().add("|Fehler|: %s%s", shown(name).c_str(), writefaultnote(saved.fault));
        return false;
    }
    // A true result means saved and queued; the transfer itself has not been waited for.
    workers::ftp().post(cmd::sendfile {path});
    return true;
}

void showsettingsread(pageevent& e, const std::string& prefix, bool read) {
    const std::string notice = prefix + "_notread";
    if (read) e.page.hide(notice);
    else e.page.show(notice);
}

}  // namespace velt
