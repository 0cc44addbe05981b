/*
 * Lists folders, reads and appends files and handles metadata through POSIX calls, with failure
 * handed back as an empty optional, false or a write fault. Functions that return a writeresult
 * pass errno through writefaultof, which sorts it into full disk, read-only or other. A file made
 * by createnewfile travels as a bare descriptor: writehandle fills it and closehandle must end it.
 * No state is kept between calls, so a path may have changed since an earlier check.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velt::platform {

std::optional<std::vector<direntry>> listdir(const std::string& dir) {
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return std::nullopt;
    std::vector<direntry> out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isdir = false;
        // d_type saves a stat for each entry. Some file systems leave it DT_UNKNOWN, and a link
        // must be followed to learn whether it leads to a folder.
        if (e->d_type == DT_DIR) {
            isdir = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            isdir = isdirectory(dir + "/" + name);
        }
        out.push_back({std::move(name), isdir});
    }
    closedir(d);
    return out;
}

bool isdirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readfile(const std::string& path, std::string& out) {
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // One byte beyond the size shows the end at once; a file that grew meanwhile is read on.
        std::size_t want = static_cast<std::size_t>(st.st_size) + 1, have = 0;
        for (;;) {
            // A 10-byte file gives want 11: the first read brings 10 bytes, the second gets 0 and
            // ends the loop without growing the buffer. A file that reports size 0 yet has content
            // starts at 1 and doubles.
            out.resize(want);
            const ssize_t n = read(fd, out.data() + have, want - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            have += static_cast<std::size_t>(n);
            if (have == want) want *= 2;
        }
        out.resize(ok ? have : 0);
    }
    close(fd);
    return ok;
}

writeresult makedir(const std::string& path, filemode mode) {
    // The umask can take bits away from what mkdir is given, so owneronly is followed by a chmod
    // to exactly 0700.
    const mode_t bits = mode == filemode::owneronly ? 0700 : 0755;
    if (mkdir(path.c_str(), bits) != 0 || (mode == filemode::owneronly && chmod(path.c_str(), bits) != 0))
        return {errno == EEXIST ? writefault::other : writefaultof(errno)};
    return {};
}

writefault writefaultof(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return writefault::diskfull;
        case EROFS:
        case EACCES:
        case EPERM:
            return writefault::readonly;
        default:
            return writefault::other;
    }
}

bool removefile(const std::string& path) { return unlink(path.c_str()) == 0; }
bool removedir(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool renamefile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

namespace {

std::optional<filestatus> statof(const std::string& path, bool folder) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) return std::nullopt;
    filestatus f;
    f.size = static_cast<uint64_t>(st.st_size);
    // 5 s and 20 ns give 5000000020. The cast comes first so that the product is computed in 64
    // bits.
    f.writtenns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.fileid = static_cast<uint64_t>(st.st_ino);
    return f;
}

}  // namespace

std::optional<filestatus> statfile(const std::string& path) { return statof(path, false); }
std::optional<filestatus> statfolder(const std::string& path) { return statof(path, true); }

std::optional<std::time_t> filemodtime(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

bool setfilemodtime(const std::string& path, std::time_t t) {
    struct timespec ts[2];
    ts[0].tv_sec = t;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    return utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

writeresult appendtofile(const std::string& path, std::string_view bytes, filemode mode) {
    const mode_t bits = mode == filemode::owneronly ? 0600 : 0644;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, bits);
    if (fd < 0) return {writefaultof(errno)};
    struct stat st {};
    // The bits given to open count only when it creates the file. One already there with group or
    // other bits, such as 0644, is therefore switched to 0600 before the first byte is written.
    if (mode == filemode::owneronly && fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    writeresult result;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            result.fault = n < 0 ? writefaultof(errno) : writefault::other;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close can report a write error the system held back. It is taken over only if no fault is
    // set yet, so the first cause is kept.
    if (close(fd) != 0 && result) result.fault = writefaultof(errno);
    return result;
}

bool makeowneronly(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    // The mask 07700 keeps the owner's and the special bits: 0644 becomes 0600, 0755 becomes 0700.
    return (st.st_mode & 077) == 0 || chmod(path.c_str(), st.st_mode & 07700) == 0;
}

std::vector<std::string> rootfolders() {
    std::vector<std::string> out;
    if (auto entries = listdir("/"))
        for (const direntry& e : *entries)
            if (e.isdir && e.name != "." && e.name != "..") out.push_back("/" + e.name);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> mountpoints() {
    std::string table;
    if (FILE* f = std::fopen("/proc/self/mounts", "r")) {
        // The table is read in blocks to its end, as files under /proc do not report their size
        // beforehand. It stops growing once it holds 1 MiB.
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && table.size() < (1u << 20)) table.append(buf, n);
        std::fclose(f);
    }
    return mountpointsof(table);
}

}  // namespace velt::platform

namespace velt::platform {

bool pathexists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// O_EXCL makes the check and the creation one step: of two callers racing for a name, one gets a
// handle and the other -1.
int createnewfile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }

bool writehandle(int handle, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t w = ::write(handle, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

void closehandle(int handle) {
    if (handle >= 0) ::close(handle);
}

}  // namespace velt::platform
