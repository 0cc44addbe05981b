/*
 * One stat call and the effective user id decide the answer; 0640 & 077 leaves 040, so that file
 * is shared, while 0400 leaves 0.
 */
#include "platform/filerights.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace velt::platform {

filerights rightsof(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return filerights::missing;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return filerights::shared;
    return filerights::ownerprivate;
}

void killnow() {
    ::kill(::getpid(), SIGKILL);
    std::_Exit(137);  // not reached
}

}  // namespace velt::platform
