#include "platform/filebatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace velt::platform {

namespace {

struct pending {
    const std::string& path;
    std::string_view bytes;
    filemode mode;
    bool replace = true;  // false: only where nothing stands yet
};

bool writeall(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The one way files are replaced: every file is written to a temporary file beside it, then
// all are flushed, then each is renamed over its target. Flushing only after everything is
// written lets the file system take the files to the disk together rather than one by one.
std::vector<writeresult> replace(const pending* files, size_t count) {
    static std::atomic<unsigned> counter{0};
    std::vector<writeresult> res(count);
    std::vector<std::string> temps(count);
    std::vector<int> fds(count, -1);
    auto fail = [&](size_t i) {
        if (res[i]) res[i].fault = writefaultof(errno);
    };
    for (size_t i = 0; i < count; ++i) {
        temps[i] = files[i].path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const mode_t mode = files[i].mode == filemode::owneronly ? 0600 : 0644;
        fds[i] = open(temps[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fds[i] < 0) {
            fail(i);
            continue;
        }
        if (!writeall(fds[i], files[i].bytes)) fail(i);
        // Owner only whatever the umask says.
        if (res[i] && files[i].mode == filemode::owneronly && fchmod(fds[i], mode) != 0) fail(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (fds[i] < 0) continue;
        if (res[i] && fdatasync(fds[i]) != 0) fail(i);
        if (close(fds[i]) != 0) fail(i);
    }
    for (size_t i = 0; i < count; ++i) {
        if (files[i].replace) {
            if (res[i] && rename(temps[i].c_str(), files[i].path.c_str()) != 0) fail(i);
            if (!res[i] && fds[i] >= 0) unlink(temps[i].c_str());
        } else {
            // A hard link is made only where no file stands, and then whole. A file system
            // without hard links gets the rename, with its short window between look and move.
            if (res[i] && link(temps[i].c_str(), files[i].path.c_str()) != 0) {
                if (errno == EEXIST || access(files[i].path.c_str(), F_OK) == 0)
                    res[i].fault = writefault::exists;
                else if (rename(temps[i].c_str(), files[i].path.c_str()) != 0)
                    fail(i);
            }
            if (fds[i] >= 0) unlink(temps[i].c_str());
        }
    }
    return res;
}

}  // namespace

std::vector<writeresult> writefilesatomic(const std::vector<filewrite>& files) {
    std::vector<pending> list;
    list.reserve(files.size());
    for (const filewrite& f : files) list.push_back({f.path, f.bytes, f.mode});
    return replace(list.data(), list.size());
}

writeresult writefileatomic(const std::string& path, std::string_view bytes, filemode mode) {
    const pending one{path, bytes, mode};
    return replace(&one, 1).front();
}

writeresult createfileatomic(const std::string& path, std::string_view bytes, filemode mode) {
    const pending one{path, bytes, mode, false};
    return replace(&one, 1).front();
}

}  // namespace velt::platform
