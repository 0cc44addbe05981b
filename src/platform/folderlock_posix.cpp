#include "platform/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace velt::platform {

folderlock& folderlock::operator=(folderlock&& other) noexcept {
    if (this != &other) {
        unlock();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

lockstate folderlock::trylock(const std::string& folder) {
    unlock();
    // flock belongs to the open file description: a second open of the same folder, in this
    // process or another, conflicts with it, and close-on-exec keeps it out of child processes.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lockstate::failed;
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? lockstate::busy : lockstate::failed;
    }
    handle_ = fd;
    return lockstate::locked;
}

void folderlock::unlock() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

}  // namespace velt::platform
