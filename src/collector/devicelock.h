// The per-device lock: an advisory lock on the device folder "<appdatadir>/dev_<serial>", taken
// by every reader of a device (the pages' connect, a scheduled collection, `veltconnect read`),
// so that one device is never read twice at once. It is held by a handle of the process: a
// holder that ends or crashes releases it. The folder is made when missing.
//
//   velt::collector::devicelock lock;
//   if (lock.take(appdatadir, serial) == velt::collector::lockoutcome::busy) ...;  // read elsewhere
#pragma once

#include <string>

#include "platform/folderlock.h"

namespace velt::collector {

enum class lockoutcome { taken, busy, failed };

class devicelock {
public:
    // Never waits. A lock this object held before is released first.
    lockoutcome take(const std::string& appdatadir, const std::string& serial);
    void release();
    bool held() const { return lock_.held(); }
    const std::string& serial() const { return serial_; }

private:
    platform::folderlock lock_;
    std::string serial_;
};

// Whether a reader holds the device's lock now (another process, or this process's device link).
bool devicebusy(const std::string& appdatadir, const std::string& serial);

// The device link's own lock: the one device this process's link reads or is connected to.
// claimlinkdevice takes it (true when it is held now; already holding that serial counts),
// releasing the one held for another serial; releaselinkdevice lets it go. Thread-safe.
bool claimlinkdevice(const std::string& appdatadir, const std::string& serial);
void releaselinkdevice();

}  // namespace velt::collector
