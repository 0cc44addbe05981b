// A child process with its output on pipes: started by program name (the PATH search
// applies), standard input on the null device (or on a pipe the parent holds, whose closing
// the child sees as the end of its input), standard output and standard error each on a
// pipe that the parent reads without ever blocking. Nothing here logs.
//
//   velt::platform::childprocess p;
//   if (!p.start("dfu-util", {"-l"})) ...;
//   std::string bytes;
//   p.readavailable(bytes, 9999);   // whatever is waiting, at most 9999 bytes
//   p.stop();                       // terminate (TERM, then KILL after a grace time) and reap
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velt::platform {

class childprocess {
public:
    static constexpr uint32_t stopgracems = 1000;  // between SIGTERM and SIGKILL

    childprocess() = default;
    ~childprocess();  // stops a child that is still held
    childprocess(const childprocess&) = delete;
    childprocess& operator=(const childprocess&) = delete;

    // False when the pipes cannot be made or the program cannot be started. With `inputpipe`
    // the child's standard input stays open until closeinput() (or stop).
    bool start(const std::string& program, const std::vector<std::string>& args, bool inputpipe = false);
    // Writes the bytes to the child's standard input (started with `inputpipe`); false when the
    // child does not take them (it ended, or its input is closed). Meant for a short text
    // (a password line) that fits the pipe: it may block until the child reads.
    bool writeinput(std::string_view bytes);
    // Closes the child's standard input: it reads its end.
    void closeinput();
    // Asks a running child to end (SIGTERM), or ends it (SIGKILL, `force`), without waiting:
    // for callers that keep their own grace time and look at ended() meanwhile.
    void signalstop(bool force);
    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }

    // Appends up to `maxbytes` bytes in all that wait on standard output (to `out`) and on
    // standard error (to `err`, read as well so a chatty child never blocks on a full pipe);
    // returns the number appended. Never blocks.
    size_t readavailable(std::string& out, std::string& err, size_t maxbytes);

    // Waits up to `ms` for output (or the end of a pipe) to read; true when there is some.
    bool waitoutput(uint32_t ms);

    // True once the child has ended and both pipes are drained to their end.
    bool finished();
    // True once the child itself has ended (processes it started may still hold its pipes).
    bool ended() { return pid_ <= 0 || reap(false); }
    // How the child ended, once finished(): its exit code (0 to 255), or minus the signal
    // that ended it.
    int exitstatus() const { return status_; }

    // Terminates a running child (SIGTERM, SIGKILL after the grace time), reaps it and closes
    // the pipes. Safe to call at any time.
    void stop(uint32_t gracems = stopgracems);
    // Lets the child run on without us: the pipes are closed and the child is reaped in the
    // background when it ends, so no zombie remains.
    void detach();

private:
    friend class childwaiter;
    void closepipes();
    bool reap(bool wait);

    int pid_ = -1;
    int outfd_ = -1;
    int errfd_ = -1;
    int infd_ = -1;
    bool exited_ = false;
    int status_ = 0;
    intptr_t process_ = 0;  // the process handle, on systems that have one
};

// Waits for the output of many children at once, and for a wake-up from another thread: a
// scheduler of children sleeps until one of them has something to say (or has ended), it is
// woken, or its time is up.
//
//   platform::childwaiter w;
//   w.wait({&a, &b}, 200);   // true: output (or a pipe's end) to read, or woken
//   w.wake();                // from any thread: ends the wait now, or the next one at once
class childwaiter {
public:
    childwaiter();
    ~childwaiter();
    childwaiter(const childwaiter&) = delete;
    childwaiter& operator=(const childwaiter&) = delete;

    // Waits up to `ms` until one of the children has output or the end of a pipe to read, or
    // until wake() (one since the last wait counts too); true when either came.
    bool wait(const std::vector<childprocess*>& children, uint32_t ms);
    void wake();

private:
    struct impl;
    std::unique_ptr<impl> d_;
};

}  // namespace velt::platform
