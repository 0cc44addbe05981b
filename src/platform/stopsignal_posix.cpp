// A non-blocking pipe that holds one byte while the stop is raised: poll sees its read end
// readable, and nothing drains it but lowerstop().
#include "platform/stopsignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace velt::platform {

namespace {

std::atomic<bool> raised {false};
std::atomic<int> readend {-1};
std::atomic<int> writeend {-1};
std::once_flag made;

void makepipe() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    readend = fds[0];
    writeend = fds[1];
    if (raised) raisestop();  // raised before the pipe existed
}

void drain() {
    const int fd = readend;
    char buf[64];
    if (fd >= 0)
        while (::read(fd, buf, sizeof buf) > 0) {
        }
}

}  // namespace

void raisestop() {
    raised = true;
    const int fd = writeend;
    if (fd < 0) return;
    const int saved = errno;  // a signal handler leaves errno as it found it
    const char one = 1;
    // The pipe holds at most a few bytes: a full pipe is raised already.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, 1);
    errno = saved;
}

void lowerstop() {
    raised = false;
    drain();
}

bool stopraised() { return raised; }

stopwatchhandle stopwatch() {
    std::call_once(made, makepipe);
    return readend;
}

bool sleepunlessstopped(uint32_t ms) {
    if (raised) return false;
    const int fd = stopwatch();
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return !raised;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || raised) break;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0) break;
    }
    return !raised;
}

}  // namespace velt::platform
