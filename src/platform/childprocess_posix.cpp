/*
 * Spawns children with posix_spawnp, collects their output through pipes and reaps them, on Linux
 * descriptors and signals. After start, a caller alternates waitoutput, or childwaiter for several
 * children, with readavailable, until finished reports both the exit and the end of both pipes.
 * The object's state is the pid, the parent's pipe ends (-1 once closed) and the exit status that
 * reap records; the methods that send signals ask reap first. Calls on one object take no lock;
 * only childwaiter::wake is meant for another thread.
 */
#include "platform/childprocess.h"
#include "platform/sigpipehold_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

extern char** environ;

namespace velt::platform {

namespace {

// Only the read end becomes non-blocking. The child gets the write end as ordinary blocking
// output, so a full pipe makes it wait rather than fail with EAGAIN.
bool makepipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return true;
}

void closefd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is waiting on one non-blocking pipe; closes it at its end.
size_t drain(int& fd, std::string& out, size_t maxbytes) {
    size_t got = 0;
    char buf[4096];
    while (fd >= 0 && got < maxbytes) {
        // Never asks for more than the allowance still open: with maxbytes 5000 and enough
        // waiting, the reads are 4096 and then 904 bytes.
        size_t want = std::min(sizeof buf, maxbytes - got);
        ssize_t n = ::read(fd, buf, want);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        closefd(fd);  // end of file or a broken pipe
    }
    return got;
}

}  // namespace

childprocess::~childprocess() { stop(); }

bool childprocess::start(const std::string& program, const std::vector<std::string>& args, bool inputpipe) {
    stop();
    int out[2], err[2], in[2] = {-1, -1};
    if (!makepipe(out)) return false;
    if (!makepipe(err) || (inputpipe && ::pipe2(in, O_CLOEXEC) != 0)) {
        for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputpipe)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 0, 1 and 2 lose the close-on-exec flag and survive in the child, while the
    // original pipe descriptors close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child gets the default signal dispositions and its own process group, so a terminal's
    // Ctrl-C reaches only us and our shutdown stops it in order.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    // A signal mask survives exec: if the calling thread blocked SIGTERM, the child would inherit
    // that and stop's first signal would stay pending.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    // Each attribute set above takes effect only when its flag is given here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps none of the child's ends: with a write end open here drain would never see
    // the end of file, and with in[0] open a write to an ended child would not fail.
    if (in[0] >= 0) ::close(in[0]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        if (in[1] >= 0) ::close(in[1]);
        return false;
    }
    pid_ = pid;
    outfd_ = out[0];
    errfd_ = err[0];
    infd_ = in[1];
    exited_ = false;
    status_ = 0;
    return true;
}

void childprocess::closeinput() { closefd(infd_); }

bool childprocess::writeinput(std::string_view bytes) {
    if (infd_ < 0) return false;
    // A child that has gone would raise SIGPIPE and end this process.
    sigpipehold hold;
    bool ok = true;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(infd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) hold.failed(errno);
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return ok;
}

void childprocess::signalstop(bool force) {
    // Once reaped, a pid may belong to another process, so the signal goes out only while reap
    // still finds the child running.
    if (pid_ > 0 && !reap(false)) ::kill(pid_, force ? SIGKILL : SIGTERM);
}

bool childprocess::waitoutput(uint32_t ms) {
    pollfd p[2];
    nfds_t n = 0;
    for (int fd : {outfd_, errfd_})
        if (fd >= 0) p[n++] = pollfd {fd, POLLIN, 0};
    if (n == 0) {
        // Nothing left to read: the wait is for the child's end alone.
        if (!reap(false)) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 5)));
        return false;
    }
    int r;
    while ((r = ::poll(p, n, static_cast<int>(ms))) < 0 && errno == EINTR) {
    }
    // An end of pipe counts as well: poll reports POLLHUP without being asked, and the next drain
    // then closes that descriptor.
    return r > 0;
}

size_t childprocess::readavailable(std::string& out, std::string& err, size_t maxbytes) {
    // Both streams share one allowance: 9000 of 9999 bytes taken from standard output leave 999
    // for standard error.
    size_t got = drain(outfd_, out, maxbytes);
    got += drain(errfd_, err, maxbytes - got);
    return got;
}

bool childprocess::reap(bool wait) {
    if (pid_ <= 0 || exited_) return exited_;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
        // ECHILD means that there is no such child left to wait for; it counts as ended, with
        // status_ left at 0. Otherwise exit code 3 is stored as 3 and death by SIGKILL as -9.
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            exited_ = true;
            if (r == pid_) status_ = WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

bool childprocess::finished() {
    if (pid_ <= 0) return true;
    // In normal reading only drain closes the two pipes, so this stays false after the child's
    // exit until readavailable has reached both ends.
    return reap(false) && outfd_ < 0 && errfd_ < 0;
}

void childprocess::closepipes() {
    closefd(outfd_);
    closefd(errfd_);
    closefd(infd_);
}

void childprocess::stop(uint32_t gracems) {
    if (pid_ > 0 && !reap(false)) {
        ::kill(pid_, SIGTERM);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(gracems);
        while (!reap(false) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!reap(false)) {
            ::kill(pid_, SIGKILL);
            // This wait may block, since SIGKILL cannot be caught or ignored.
            reap(true);
        }
    }
    closepipes();
    // Makes a second stop do nothing. status_ is kept, so exitstatus still answers until the next
    // start.
    pid_ = -1;
    exited_ = false;
}

void childprocess::detach() {
    if (pid_ > 0 && !reap(false)) {
        // The pipes stay open and are drained until the child ends: closing them would kill it
        // with SIGPIPE at its next line, in the middle of what it still has to do.
        pid_t pid = pid_;
        int fds[2] = {outfd_, errfd_};
        // The thread now owns both output pipes, so closepipes below closes just the child's
        // input.
        outfd_ = errfd_ = -1;
        // Captures copies and not the object, which may be destroyed while the thread runs.
        std::thread([pid, fds]() mutable {
            std::string sink;
            for (;;) {
                pollfd p[2];
                nfds_t n = 0;
                for (int fd : fds)
                    if (fd >= 0) p[n++] = pollfd {fd, POLLIN, 0};
                if (n == 0) break;
                if (::poll(p, n, 1000) < 0 && errno != EINTR) break;
                sink.clear();
                // Emptying sink and capping each read at 65536 bytes bounds the memory however
                // much the child prints.
                drain(fds[0], sink, 1 << 16);
                sink.clear();
                drain(fds[1], sink, 1 << 16);
            }
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    closepipes();
    pid_ = -1;
    exited_ = false;
}

struct childwaiter::impl {
    int wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
};

childwaiter::childwaiter() : d_(std::make_unique<impl>()) {}

childwaiter::~childwaiter() {
    if (d_->wakefd >= 0) ::close(d_->wakefd);
}

bool childwaiter::wait(const std::vector<childprocess*>& children, uint32_t ms) {
    std::vector<pollfd> p;
    // The wake descriptor goes in first, which the check of p[0] after the poll relies on.
    if (d_->wakefd >= 0) p.push_back({d_->wakefd, POLLIN, 0});
    for (const childprocess* c : children)
        for (int fd : {c->outfd_, c->errfd_})
            if (fd >= 0) p.push_back({fd, POLLIN, 0});
    if (p.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    int r;
    while ((r = ::poll(p.data(), p.size(), static_cast<int>(ms))) < 0 && errno == EINTR) {
    }
    if (r > 0 && d_->wakefd >= 0 && (p[0].revents & POLLIN)) {
        // Reading resets the counter to zero, so several wakes end one wait; left unread, it would
        // end every later wait at once.
        uint64_t n;
        while (::read(d_->wakefd, &n, sizeof n) < 0 && errno == EINTR) {
        }
    }
    return r > 0;
}

void childwaiter::wake() {
    if (d_->wakefd < 0) return;
    // The eventfd keeps the count until it is read, so a wake between two waits is not lost.
    const uint64_t one = 1;
    while (::write(d_->wakefd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace velt::platform
