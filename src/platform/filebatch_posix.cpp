#include "platform/filebatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace velt::platform {

namespace {

bool writeall(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<bool> writefilesatomic(const std::vector<filewrite>& files) {
    static std::atomic<unsigned> counter{0};
    std::vector<bool> ok(files.size(), false);
    std::vector<std::string> temps(files.size());
    std::vector<int> fds(files.size(), -1);
    for (size_t i = 0; i < files.size(); ++i) {
        temps[i] = files[i].path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const mode_t mode = files[i].owneronly ? 0600 : 0644;
        fds[i] = open(temps[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fds[i] < 0) continue;
        ok[i] = writeall(fds[i], files[i].bytes);
        if (ok[i] && files[i].owneronly) ok[i] = fchmod(fds[i], mode) == 0;  // whatever the umask says
    }
    // Flushing only after everything is written lets the file system take the files to
    // the disk together rather than one by one.
    for (size_t i = 0; i < files.size(); ++i) {
        if (fds[i] < 0) continue;
        if (ok[i] && fdatasync(fds[i]) != 0) ok[i] = false;
        if (close(fds[i]) != 0) ok[i] = false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (ok[i] && rename(temps[i].c_str(), files[i].path.c_str()) != 0) ok[i] = false;
        if (!ok[i]) unlink(temps[i].c_str());
    }
    return ok;
}

}  // namespace velt::platform
