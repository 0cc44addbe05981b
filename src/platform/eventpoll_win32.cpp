// The Windows form: WSAPoll over the registered sockets, whose list is kept here and built
// into the poll array only when it changed. wake() sets a flag that a wait sees within one
// slice of its time-out (WSAPoll has no channel that another thread can signal).
#include "platform/eventpoll.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace velt::platform {

namespace {

// Longest single sleep in a wait, and so roughly the longest delay before a wake() is noticed.
constexpr int wakeslicems = 5;

SHORT pollmask(short want) {
    return SHORT(((want & pollread) ? POLLRDNORM : 0) | ((want & pollwrite) ? POLLWRNORM : 0));
}

}  // namespace

struct eventpoll::impl {
    // fds and keys run in parallel: entry i of both belongs to one socket, so they must grow,
    // shrink and move together. They have no lock; only woken may be touched by another thread
    // during a wait.
    std::vector<WSAPOLLFD> fds;
    std::vector<void*> keys;
    std::atomic<bool> woken{false};

    size_t find(const socket& s) const {
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].fd == SOCKET(s.fd())) return i;
        return fds.size();
    }
};

eventpoll::eventpoll() : d_(std::make_unique<impl>()) {}
eventpoll::~eventpoll() = default;

bool eventpoll::valid() const { return true; }

bool eventpoll::add(const socket& s, short want, void* key) {
    // A socket already listed is refused, which keeps one entry per socket and lets find() stop at
    // the first match.
    if (!s.valid() || d_->find(s) < d_->fds.size()) return false;
    WSAPOLLFD p{};
    p.fd = SOCKET(s.fd());
    p.events = pollmask(want);
    d_->fds.push_back(p);
    d_->keys.push_back(key);
    return true;
}

bool eventpoll::change(const socket& s, short want, void* key) {
    const size_t i = d_->find(s);
    if (i == d_->fds.size()) return false;
    d_->fds[i].events = pollmask(want);
    d_->keys[i] = key;
    return true;
}

void eventpoll::remove(const socket& s) {
    const size_t i = d_->find(s);
    if (i == d_->fds.size()) return;
    // The last entry fills the gap, so nothing else shifts, but the order of the sockets changes.
    d_->fds[i] = d_->fds.back();
    d_->fds.pop_back();
    d_->keys[i] = d_->keys.back();
    d_->keys.pop_back();
}

int eventpoll::wait(std::vector<event>& out, int timeoutms) {
    out.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutms, 0));
    for (;;) {
        // Taking the flag also clears it. The zero time-out then allows one last look without
        // sleeping, so sockets that are ready are still reported.
        if (d_->woken.exchange(false)) timeoutms = 0;
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        // With 12 ms left the slice is 5, with 3 left it is 3, and past the end it is 0, which
        // makes this round the last.
        const int slice = timeoutms == 0 ? 0 : std::clamp(left, 0, wakeslicems);
        int n = d_->fds.empty() ? 0 : WSAPoll(d_->fds.data(), ULONG(d_->fds.size()), slice);
        // WSAPoll refuses an empty list, so the slice is slept instead and the wait keeps its
        // length.
        if (d_->fds.empty() && slice > 0) Sleep(DWORD(slice));
        if (n < 0) return -1;
        if (n > 0) {
            for (size_t i = 0; i < d_->fds.size(); ++i) {
                const SHORT r = d_->fds[i].revents;
                if (!r) continue;
                short ready = 0;
                if (r & POLLRDNORM) ready |= pollread;
                if (r & POLLWRNORM) ready |= pollwrite;
                if (r & POLLHUP) ready |= pollhangup;
                // POLLNVAL marks a socket that is no longer valid, such as one closed before
                // remove().
                if (r & (POLLERR | POLLNVAL)) ready |= pollerror;
                out.push_back({d_->keys[i], ready});
            }
            return int(out.size());
        }
        if (slice == 0 || left <= 0) return 0;
    }
}

void eventpoll::wake() { d_->woken = true; }

}  // namespace velt::platform
