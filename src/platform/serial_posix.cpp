/*
 * Finds serial ports under /dev and in an environment variable, and drives an opened one as a raw
 * descriptor. serialopen leaves the descriptor non-blocking, and the other calls build on that:
 * serialwrite polls when the output queue is full, serialread returns 0 when nothing has come, and
 * serialwait does the waiting for input. A hangup passes through serialwait as ready, so that the
 * following serialread can report it as -1. The caller owns the handle and ends it with
 * serialclose.
 */
#include "platform/serial.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace velt::platform {

namespace {

constexpr const char* kportsenv = "VELTCONNECT_SERIAL_PORTS";
constexpr const char* kdevdir = "/dev";
constexpr const char* kbyiddir = "/dev/serial/by-id";

std::string realpathof(const std::string& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return {};
    return buf;
}

// The /dev/serial/by-id link that points at `dev`, if any.
std::string byidpath(const std::string& dev) {
    std::string found;
    DIR* d = ::opendir(kbyiddir);
    if (!d) return found;
    const std::string real = realpathof(dev);
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string link = std::string(kbyiddir) + "/" + e->d_name;
        // A dangling link resolves to an empty string, so without the first test it would match a
        // device that could not be resolved either.
        if (!real.empty() && realpathof(link) == real) {
            found = link;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Whether a built-in UART port has hardware behind it (most ttyS* nodes are placeholders).
bool hasuart(int fd) {
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0) return true;  // not a UART driver: trust the open
    return ss.type != PORT_UNKNOWN;
}

bool portopens(const std::string& path, bool uart) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the program's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = !uart || hasuart(fd);
    ::close(fd);
    return ok;
}

// Tries the most telling path first: the by-id link, then the sysfs device, then the resolved
// path. If that last one equals the path itself it adds nothing, and the result is empty.
std::string targetof(const std::string& name, const std::string& path) {
    std::string t = byidpath(path);
    if (!t.empty()) return t;
    t = realpathof("/sys/class/tty/" + name + "/device");
    if (!t.empty()) return t;
    t = realpathof(path);
    return t == path ? std::string() : t;
}

}  // namespace

// At least one digit must follow the prefix, and nothing else: "ttyS0" passes, while "ttyS",
// "ttyS0a" and "ttySAC0" do not.
bool isserialdevicename(const std::string& name) {
    for (const char* prefix : {"ttyACM", "ttyUSB", "ttyS"}) {
        const std::size_t n = std::strlen(prefix);
        if (name.size() > n && name.compare(0, n, prefix) == 0 &&
            std::all_of(name.begin() + n, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

std::vector<serialportinfo> listserialports() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(kdevdir)) {
        while (dirent* e = ::readdir(d))
            if (isserialdevicename(e->d_name)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // Natural order: ttyACM2 before ttyACM10.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The names have passed isserialdevicename, so a digit is always found. Equal prefixes are
        // ordered by number, 2 before 10; different ones by plain text.
        std::size_t da = a.find_first_of("0123456789"), db = b.find_first_of("0123456789");
        if (a.compare(0, da, b, 0, db) != 0) return a < b;
        return std::atol(a.c_str() + da) < std::atol(b.c_str() + db);
    });

    std::vector<serialportinfo> ports;
    for (const std::string& n : names) {
        std::string path = std::string(kdevdir) + "/" + n;
        if (!portopens(path, n.compare(0, 4, "ttyS") == 0)) continue;
        ports.push_back({path, targetof(n, path)});
    }
    if (const char* extra = std::getenv(kportsenv)) {
        // Split here: the platform layer comes before foundation's field splitter.
        std::string list = extra;
        std::size_t pos = 0;
        // The last field sets pos to one past the size, which ends the loop. "a::b" yields "a", an
        // empty field that is skipped, and "b".
        while (pos <= list.size()) {
            std::size_t end = list.find(':', pos);
            if (end == std::string::npos) end = list.size();
            std::string p = list.substr(pos, end - pos);
            pos = end + 1;
            struct stat st{};
            // These paths need only exist; they are neither opened nor checked by name, so
            // pseudo-terminals and links can be listed.
            if (p.empty() || ::stat(p.c_str(), &st) != 0) continue;
            std::string real = realpathof(p);
            ports.push_back({p, real == p ? std::string() : real});
        }
    }
    return ports;
}

serialhandle serialopen(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return invalidserial;
    }
    // Not shared: a second program on the same port would steal answers.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        // The reason is read before close, which may itself change errno.
        error = std::strerror(errno);
        ::close(fd);
        return invalidserial;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return invalidserial;
    }
    ::cfmakeraw(&tio);
    // The character size is a field of several bits, so CSIZE must be cleared before CS8 is set.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    for (cc_t& c : tio.c_cc) c = 0;  // no XON/XOFF, EOF or other special characters
    // With both at 0 a read never waits for a byte or a timer. An idle port thus gives 0 or
    // EAGAIN, and serialread treats both as nothing waiting.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return invalidserial;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);  // pseudo-terminals have no modem lines; that is fine
    return fd;
}

void serialclose(serialhandle h) {
    if (h != invalidserial) ::close(h);
}

// The timeout limits each wait for room, not the whole call, so a slow port that keeps taking
// bytes may need longer in total. After false, part of the data may already have been sent.
bool serialwrite(serialhandle h, const void* data, std::size_t len, int timeoutms) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::write(h, p, len);
        if (n > 0) {
            p += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pf{h, POLLOUT, 0};
            if (::poll(&pf, 1, timeoutms) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

long serialread(serialhandle h, void* buf, std::size_t cap) {
    for (;;) {
        ssize_t n = ::read(h, buf, cap);
        if (n > 0) return n;
        if (n == 0) {
            // With VMIN 0 an empty read means nothing waiting, unless the line hung up (a
            // pseudo-terminal whose other side went away).
            pollfd pf{h, POLLIN, 0};
            // A timeout of 0 only looks at the state, so the read stays immediate.
            if (::poll(&pf, 1, 0) > 0 && (pf.revents & (POLLHUP | POLLERR))) return -1;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool serialwait(serialhandle h, int timeoutms, stopwatchhandle watch) {
    pollfd pf[2] = {{h, POLLIN, 0}, {watch, POLLIN, 0}};
    // A negative watch leaves just the port to poll. A negative timeout is raised to 0, since poll
    // would take it as waiting without end.
    int r = ::poll(pf, watch >= 0 ? 2 : 1, std::max(0, timeoutms));
    // Only the port's own events count: if the watch alone woke the poll, the result is false.
    return r > 0 && (pf[0].revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace velt::platform
