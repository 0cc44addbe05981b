/*
 * Turns each reported save or failure into a status message and a mutex-guarded record of the
 * newest one, which lastwindowdownload copies out under the same lock.
 */
#include "app/windowdownloads.h"

#include <mutex>

#include "foundation/statusmessages.h"
#include "foundation/text.h"

namespace velt::app {

namespace {

struct downloadrecord {
    std::mutex m;
    windowdownload last;  // guarded by m
};

downloadrecord& record() {
    static downloadrecord r;
    return r;
}

void note(bool saved, const std::string& message, const std::string& folder) {
    statusmessages().addtext(message);
    std::lock_guard<std::mutex> lock(record().m);
    windowdownload& d = record().last;
    // The number grows with every download, so a reader can tell two with the same text apart.
    d = {d.number + 1, saved, message, folder};
}

}  // namespace

void windowdownloadsaved(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a.xls" gives "/", "/tmp/a.xls" gives "/tmp", and a bare name gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    note(true, "|Gespeichert unter| " + htmlescape(path), folder);
}

void windowdownloadfailed(const std::string& what) { note(false, "|Download nicht gespeichert:| " + htmlescape(what), {}); }

windowdownload lastwindowdownload() {
    std::lock_guard<std::mutex> lock(record().m);
    return record().last;
}

}  // namespace velt::app
