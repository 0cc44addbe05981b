/*
 * Answers the system service calls from environment variables, /proc, uname, sysconf and system
 * calls. Most folders come from a variable, with a path under HOME as fallback; the download
 * folder instead runs a helper process against a deadline and passes its output to
 * downloadfolderfrom(). Opening a target and launching a program share one double fork, which
 * leaves no child behind to reap. The stop handler keeps a function pointer that must be set
 * before the signals are hooked.
 */
#include "platform/system.h"

#include "platform/childprocess.h"

#include <pthread.h>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace velt::platform {

namespace {

// An empty variable counts as unset, so a blank XDG_DATA_HOME still gives the fallback.
std::string envor(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
    return fallback;
}

std::string home() {
    const char* h = std::getenv("HOME");
    return h ? std::string(h) : std::string();
}

std::string stripslash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Starts argv[0] with stdin/stdout/stderr on /dev/null and does not wait for it
// beyond reaping the short-lived intermediate process.
bool spawndetached(const char* const* argv) {
    // The first child starts a new session, forks again and exits, so waitpid below returns at
    // once and the inner process is no longer a child of this one. It can then run for hours
    // without blocking the caller or leaving a zombie.
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setsid();
        pid_t inner = fork();
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        if (inner != 0) _exit(inner < 0 ? 1 : 0);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // If descriptors 0 to 2 were closed at the start, open may return one of them; closing
            // it would take away a standard stream just set up.
            if (null > 2) close(null);
        }
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    // installstophandler() sets no SA_RESTART, so a stop signal can interrupt this wait; it is
    // then repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // True means that both forks worked; a failing execvp in the inner process is not reported
    // here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr uint32_t userdirwaitms = 3000;  // xdg-user-dir is a short shell script

// What `xdg-user-dir DOWNLOAD` prints; nullopt when it cannot be run or does not end in time.
std::optional<std::string> userdiranswer() {
    childprocess p;
    if (!p.start("xdg-user-dir", {"DOWNLOAD"})) return std::nullopt;
    std::string out, err;
    const uint64_t until = tickms() + userdirwaitms;
    while (!p.finished() && tickms() < until) {
        p.waitoutput(50);
        p.readavailable(out, err, 1 << 16);
    }
    // A helper that is late or fails has its output dropped, and downloadfolderfrom() then falls
    // back to ~/Downloads.
    if (!p.finished() || p.exitstatus() != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string getspecialfolder(specialfolder which) {
    std::string h = home();
    // Without HOME this stays empty, rather than naming a folder at the root such as "/Desktop".
    auto under = [&](const char* rel) { return h.empty() ? std::string() : h + rel; };
    switch (which) {
        case specialfolder::roamingappdata: return stripslash(envor("XDG_DATA_HOME", under("/.local/share")));
        case specialfolder::localappdata: return stripslash(envor("XDG_STATE_HOME", under("/.local/state")));
        case specialfolder::commonappdata: return "/var/lib";
        case specialfolder::profile: return stripslash(h);
        case specialfolder::desktop: return stripslash(envor("XDG_DESKTOP_DIR", under("/Desktop")));
        case specialfolder::fonts: return "/usr/share/fonts";
        case specialfolder::downloads: return downloadfolderfrom(userdiranswer(), h);
    }
    return {};
}

std::string executablepath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the text is built from the returned length.
    return std::string(buf, static_cast<size_t>(n));
}

std::string computername() {
    char buf[256] = {};
    // The last byte is kept out of the call and stays zero, so the text always ends inside the
    // buffer.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string username() {
    const char* u = std::getenv("USER");
    if (u && *u) return u;
    char buf[256] = {};
    if (getlogin_r(buf, sizeof buf - 1) == 0) return buf;
    return {};
}

std::string osname() {
    struct utsname u {};
    if (uname(&u) != 0) return {};
    return std::string(u.sysname) + " " + u.release;
}

uint64_t availableram() {
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which the casts below would turn into a huge number.
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

uint64_t tickms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t currentprocessid() { return static_cast<uint32_t>(getpid()); }

// Signal 0 delivers nothing and only checks the id. A process of another user fails with EPERM yet
// exists, so only ESRCH means that none is there.
bool processrunning(uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

uint32_t currentthreadid() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool graphicaldisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

bool shellopen(const std::string& target) {
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    return spawndetached(argv);
}

bool launchdetached(const std::string& path, const std::vector<std::string>& args) {
    // The array borrows the strings' memory, which must live until the fork has copied it; execvp
    // needs the closing null.
    std::vector<const char*> argv {path.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return spawndetached(argv.data());
}

bool registrysetdword(const std::string&, uint32_t) { return false; }

int raisetimerprecision() { return 1; }

void resettimerprecision(int) {}

std::tm localtimeof(std::time_t t) {
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
}

std::tm utctimeof(std::time_t t) {
    std::tm tm {};
    gmtime_r(&t, &tm);
    return tm;
}

std::vector<std::string> environmentstrings() {
    std::vector<std::string> out;
    // environ itself can be null, for instance after clearenv().
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

void suppresscrashdialogs() {}

}  // namespace velt::platform

#include <signal.h>

namespace velt::platform {

namespace {
void (*stopfn)() = nullptr;
void onstop(int) {
    if (stopfn) stopfn();
}
}  // namespace

void installstophandler(void (*fn)()) {
    // Set before the handler is hooked, so a signal that comes at once finds the function. A later
    // call replaces it.
    stopfn = fn;
    struct sigaction sa {};
    sa.sa_handler = onstop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool stderristerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace velt::platform
