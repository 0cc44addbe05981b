/*
 * Turns a fatal signal into one line of text for standard output, the callback and a file, then
 * lets the signal's default action end the process. Installing stores the directory, the callback
 * and the offset from UTC in globals before it registers the handler, so the handler finds them
 * ready and needs neither the heap nor a time zone lookup. Text is built in stack buffers by a
 * small bounded formatter.
 */
#include "platform/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace velt::platform {

namespace {

constexpr size_t maxdirlength = 3000;
char crashdir[maxdirlength + 1];
crashnotify notifyfn = nullptr;
long utcoffset = 0;  // seconds east of UTC at install time; localtime_r is not signal-safe

const int crashsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Minimal formatting helpers: snprintf is not async-signal-safe.
struct out {
    // p is the next free byte and end the limit that writing stops at. The handler sets end one
    // byte short of its buffer, so the closing zero fits even when the text is cut.
    char* p;
    char* end;
    void put(const char* s) {
        while (*s && p < end) *p++ = *s++;
    }
    void hex(unsigned long v) {
        char tmp[32];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        while (n > 0 && p < end) *p++ = tmp[--n];
    }
    // Digits come out lowest first and are copied back reversed. width pads with zeros: dec(7, 2)
    // gives 07, and width 0 adds none.
    void dec(long v, int width) {
        char tmp[32];
        int n = 0;
        bool neg = v < 0;
        unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        while (n < width) tmp[n++] = '0';
        if (neg && p < end) *p++ = '-';
        while (n > 0 && p < end) *p++ = tmp[--n];
    }
};

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm; pure arithmetic).
void civil(long z, long& y, int& m, int& d) {
    // Counts from 1 March of year 0, so a leap day ends its year. For z = 0: era 4, doe 135080,
    // yoe 369, doy 306, mp 10, which gives 1 January, and the last step lifts 1969 to 1970.
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
}

void handler(int sig, siginfo_t* info, void*) {
    char text[200];
    out o {text, text + sizeof text - 1};
    o.put("exception ");
    o.hex(static_cast<unsigned long>(sig));
    o.put("@");
    o.hex(reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr));
    o.put(" thread=");
    o.dec(static_cast<long>(syscall(SYS_gettid)), 0);
    *o.p = 0;

    ssize_t ignored = write(1, text, strlen(text));
    ignored = write(1, "\n", 1);
    if (notifyfn) notifyfn(text);

    if (crashdir[0]) {
        long t = static_cast<long>(time(nullptr)) + utcoffset;
        // Rounds down before 1970 too: t = -1 gives day -1 and second 86399.
        long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
        long secs = t - days * 86400;
        long y;
        int m, d;
        civil(days, y, m, d);
        char path[maxdirlength + 64];
        out po {path, path + sizeof path - 1};
        po.put(crashdir);
        po.put("/crash_");
        po.dec(y, 4);
        po.dec(m, 2);
        po.dec(d, 2);
        po.put("_");
        po.dec(secs / 3600, 2);
        po.dec(secs / 60 % 60, 2);
        po.dec(secs % 60, 2);
        po.put(".txt");
        *po.p = 0;
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ignored = write(fd, text, strlen(text));
            close(fd);
        }
    }
    (void)ignored;

    // Let the default action end the process (with a core dump where enabled).
    signal(sig, SIG_DFL);
    // The signal stays blocked while its handler runs, so this one is delivered after the return.
    raise(sig);
}

}  // namespace

void installcrashhandler(const std::string& dir, crashnotify notify) {
    size_t n = dir.size() < maxdirlength ? dir.size() : maxdirlength;
    memcpy(crashdir, dir.data(), n);
    crashdir[n] = 0;
    notifyfn = notify;
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    utcoffset = lt.tm_gmtoff;

    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : crashsignals) sigaction(s, &sa, nullptr);
}

}  // namespace velt::platform
