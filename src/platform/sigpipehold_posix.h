// For the POSIX sources of this folder only: holds SIGPIPE back for the calling thread while a
// write to a pipe or socket that may have lost its reader runs (a SIGPIPE would end the
// process), and takes off again one the write raised (EPIPE).
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace velt::platform {

class sigpipehold {
public:
    sigpipehold() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        waspending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    // After a write that failed with `error`.
    void failed(int error) {
        if (error == EPIPE && !waspending_) {
            const timespec zero {};
            while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
    }
    ~sigpipehold() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    sigpipehold(const sigpipehold&) = delete;
    sigpipehold& operator=(const sigpipehold&) = delete;

private:
    sigset_t pipe_, old_;
    bool waspending_ = false;
};

}  // namespace velt::platform
