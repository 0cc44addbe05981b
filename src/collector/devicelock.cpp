/*
 * Turns a serial into its device folder and locks that folder without waiting, either for one
 * object or for the process-wide link. take and devicebusy first reject a serial that gives no
 * folder name. The link functions share one static lock and mutex, so a claim and a release from
 * two threads cannot interleave.
 */
#include "collector/devicelock.h"

#include <mutex>

#include "devicedata/devicefolder.h"
#include "platform/fs.h"

namespace velt::collector {

lockoutcome devicelock::take(const std::string& appdatadir, const std::string& serial) {
    // Comes before every check, so after busy or failed the previous lock is gone and serial() is
    // empty.
    release();
    if (serialforfolder(serial).empty()) return lockoutcome::failed;
    const std::string folder = devicefolderpath(appdatadir, serial);
    if (!platform::isdirectory(folder)) platform::makedir(folder);
    switch (lock_.trylock(folder)) {
    case platform::lockstate::locked: serial_ = serial; return lockoutcome::taken;
    case platform::lockstate::busy: return lockoutcome::busy;
    case platform::lockstate::failed: break;
    }
    return lockoutcome::failed;
}

void devicelock::release() {
    lock_.unlock();
    serial_.clear();
}

bool devicebusy(const std::string& appdatadir, const std::string& serial) {
    if (serialforfolder(serial).empty()) return false;
    const std::string folder = devicefolderpath(appdatadir, serial);
    if (!platform::isdirectory(folder)) return false;
    platform::folderlock probe;
    return probe.trylock(folder) == platform::lockstate::busy;
}

namespace {

struct linklock {
    std::mutex m;
    devicelock lock;  // guarded by m
};

linklock& link() {
    static linklock l;
    return l;
}

}  // namespace

bool claimlinkdevice(const std::string& appdatadir, const std::string& serial) {
    linklock& l = link();
    std::lock_guard g(l.m);
    // Compares folder names, so two spellings of one folder match. Without this, take would drop
    // the held lock before retaking it.
    if (l.lock.held() && serialforfolder(l.lock.serial()) == serialforfolder(serial)) return true;
    // A lock that cannot be made (a read-only data folder) does not stop the read: the folder
    // write reports that.
    return l.lock.take(appdatadir, serial) != lockoutcome::busy;
}

void releaselinkdevice() {
    linklock& l = link();
    std::lock_guard g(l.m);
    l.lock.release();
}

}  // namespace velt::collector
