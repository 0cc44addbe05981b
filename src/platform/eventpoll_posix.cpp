// epoll with an eventfd for the wake-up.
#include "platform/eventpoll.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace velt::platform {

namespace {

// Room for one epoll_wait call. Registration is level-triggered, so sockets beyond this number
// stay ready and come with a later wait.
constexpr size_t eventsperwait = 256;

uint32_t epollmask(short want) {
    // EPOLLRDHUP goes with reading so that a peer closing its sending side wakes the reader, who
    // then meets the end of the stream.
    return ((want & pollread) ? uint32_t(EPOLLIN | EPOLLRDHUP) : 0u) | ((want & pollwrite) ? uint32_t(EPOLLOUT) : 0u);
}

}  // namespace

// Each wait on the object fills the same events array, so only one thread may wait at a time.
// wake() uses nothing but wakefd.
struct eventpoll::impl {
    int ep = -1;
    int wakefd = -1;
    epoll_event events[eventsperwait];

    bool control(int op, const socket& s, short want, void* key) {
        if (ep < 0 || !s.valid()) return false;
        epoll_event e{};
        e.events = epollmask(want);
        e.data.ptr = key;
        return epoll_ctl(ep, op, s.fd(), &e) == 0;
    }
};

eventpoll::eventpoll() : d_(std::make_unique<impl>()) {
    d_->ep = epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so neither the read in wait() nor the write in wake() can hang.
    d_->wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d_->ep >= 0 && d_->wakefd >= 0) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = d_.get();  // no socket's key: the wake-up
        epoll_ctl(d_->ep, EPOLL_CTL_ADD, d_->wakefd, &e);
    }
}

eventpoll::~eventpoll() {
    if (d_->ep >= 0) ::close(d_->ep);
    if (d_->wakefd >= 0) ::close(d_->wakefd);
}

bool eventpoll::valid() const { return d_->ep >= 0 && d_->wakefd >= 0; }

bool eventpoll::add(const socket& s, short want, void* key) { return d_->control(EPOLL_CTL_ADD, s, want, key); }

bool eventpoll::change(const socket& s, short want, void* key) { return d_->control(EPOLL_CTL_MOD, s, want, key); }

void eventpoll::remove(const socket& s) {
    if (d_->ep >= 0 && s.valid()) epoll_ctl(d_->ep, EPOLL_CTL_DEL, s.fd(), nullptr);
}

int eventpoll::wait(std::vector<event>& out, int timeoutms) {
    out.clear();
    if (d_->ep < 0) return -1;
    int n;
    do {
        n = epoll_wait(d_->ep, d_->events, int(eventsperwait), timeoutms < 0 ? -1 : timeoutms);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    for (int i = 0; i < n; ++i) {
        const epoll_event& e = d_->events[i];
        if (e.data.ptr == d_.get()) {
            // One read sets the counter back to zero, however many wake() calls added to it. Left
            // unread, the eventfd would stay readable and each later wait would return at once.
            uint64_t count;
            while (::read(d_->wakefd, &count, sizeof count) < 0 && errno == EINTR) {
            }
            continue;
        }
        short r = 0;
        if (e.events & (EPOLLIN | EPOLLRDHUP)) r |= pollread;
        if (e.events & EPOLLOUT) r |= pollwrite;
        if (e.events & EPOLLHUP) r |= pollhangup;
        if (e.events & EPOLLERR) r |= pollerror;
        out.push_back({e.data.ptr, r});
    }
    // 0 after a time-out, and also when the wake-up was the only event.
    return int(out.size());
}

void eventpoll::wake() {
    // The counter keeps this until it is read, so a wake() that comes before the wait still ends
    // it.
    const uint64_t one = 1;
    if (d_->wakefd >= 0)
        while (::write(d_->wakefd, &one, sizeof one) < 0 && errno == EINTR) {
        }
}

}  // namespace velt::platform
