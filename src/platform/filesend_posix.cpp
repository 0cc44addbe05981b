/*
 * Opens a regular file once, keeps its descriptor and status, and sends pieces of it from offsets
 * the caller gives. On Linux a piece goes through sendfile first and falls back to pread and send
 * when the file system or kernel refuses; elsewhere it takes the second way at once. No position
 * is kept between calls, so after a partial send the caller goes on from offset plus bytes. System
 * errors end in one helper that sorts them into wouldblock, closed or error.
 */
#include "platform/filesend.h"
#include "platform/sigpipehold_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace velt::platform {

namespace {

ioresult failed(int code) {
    ioresult r;
    // EAGAIN comes only from a socket already set non-blocking; nothing here switches it.
    if (code == EAGAIN || code == EWOULDBLOCK) {
        r.status = ioresult::wouldblock;
    } else if (code == EPIPE || code == ECONNRESET) {
        r.status = ioresult::closed;
    } else {
        r.status = ioresult::error;
        r.err = neterror{code, std::strerror(code)};
    }
    return r;
}

#ifdef __linux__
// sendfile has no MSG_NOSIGNAL: a peer that went away would raise SIGPIPE and end the
// process. The signal is held back for this thread during the call and a SIGPIPE it caused is
// taken off again.
ssize_t sendfilenosignal(int sock, int file, off_t* at, size_t max) {
    sigpipehold hold;
    const ssize_t n = ::sendfile(sock, file, at, max);
    const int code = errno;
    if (n < 0) hold.failed(code);
    // sendto decides by errno, so the value of sendfile is put back after the hold's own call.
    errno = code;
    return n;
}
#endif

}  // namespace

std::unique_ptr<sendablefile> sendablefile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    filestatus f;
    f.size = static_cast<uint64_t>(st.st_size);
    f.writtenns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.fileid = static_cast<uint64_t>(st.st_ino);
    return std::unique_ptr<sendablefile>(new sendablefile(fd, f));
}

sendablefile::~sendablefile() {
    if (handle_ >= 0) ::close(handle_);
}

ioresult sendablefile::sendto(const socket& s, uint64_t offset, size_t max) const {
    if (!s.valid() || handle_ < 0) return failed(EBADF);
    ioresult r;
    if (max == 0) return r;
#ifdef __linux__
    for (;;) {
        // sendfile advances this copy, so each retry after EINTR starts again from the caller's
        // offset.
        off_t at = static_cast<off_t>(offset);
        const ssize_t n = sendfilenosignal(s.fd(), handle_, &at, max);
        if (n >= 0) {
            r.bytes = static_cast<size_t>(n);
            return r;
        }
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) return failed(errno);
        break;  // a file system without sendfile: read and send
    }
#endif
    char buffer[65536];
    ssize_t got;
    do {
        // A call moves at most 64 KiB: with max 200000 it reads 65536 bytes, and if the socket
        // takes 10000 of them, bytes is 10000 and the rest is read again next time.
        got = ::pread(handle_, buffer, std::min(max, sizeof buffer), static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return failed(errno);
    if (got == 0) return r;  // the file ended early
    for (;;) {
        const ssize_t n = ::send(s.fd(), buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
        if (n >= 0) {
            r.bytes = static_cast<size_t>(n);
            return r;
        }
        if (errno != EINTR) return failed(errno);
    }
}

}  // namespace velt::platform
