// The FTP server's child process on Linux: Debian's python3 with pyftpdlib, its output read
// through a pipe.
#include "ftpservice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace samplersim {

namespace {

// Passed both as the path to execv and as the child's argv[0]. Python replaces that slot, so the
// script sees "-c" at sys.argv[0] and the host at sys.argv[1].
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 3000;

// The server child: prints "ready PORT" once it listens, "stored PATH" for every
// file a client has stored.
constexpr const char* kServerScript = R"PY(
import os, sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
host, port, root, user, password = sys.argv[1:6]
if len(sys.argv) < 7:
    logging.disable(logging.CRITICAL)
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
class Handler(FTPHandler):
    def on_file_received(self, file):
        print("stored " + os.path.relpath(file, root), flush=True)
Handler.authorizer = auth
Handler.banner = "SK4 FTP server ready"
Handler.auth_failed_timeout = 0.5
server = FTPServer((host, int(port)), Handler)
print("ready %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

bool FtpService::make_temporary_root() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/samplersim-ftp-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::fprintf(stderr, "samplersim: no temporary folder: %s\n", std::strerror(errno));
        return false;
    }
    root_ = tmpl;
    temporary_root_ = true;
    return true;
}

// On success child_, pipe_fd_ and port_ describe a server that already listens. A port_ of 0 lets
// the system choose; the number the child reports replaces it.
bool FtpService::spawn(Device& d) {
    int p[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy dup2 makes at descriptor
    // 1 lacks that flag and stays open as the child's stdout.
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    const std::string port = std::to_string(port_);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return false;
    }
    if (pid == 0) {
        // Has the kernel end the server when the simulator dies without calling stop().
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(p[1], 1);
        if (!verbose_) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        std::vector<const char*> argv = {kPython, "-c", kServerScript, host_.c_str(), port.c_str(),
                                         root_.c_str(), d.user.c_str(), d.password.c_str()};
        // The script counts its arguments: "-c" and five values make 6, which turns logging off;
        // this extra word makes 7.
        if (verbose_) argv.push_back("verbose");
        argv.push_back(nullptr);
        execv(kPython, const_cast<char* const*>(argv.data()));
        // _exit skips the exit handlers and stdio buffers copied from the parent. The parent
        // notices the failed exec as end of file on the pipe.
        _exit(127);
    }
    // While the parent held its own write end, read would not report the end of a dead child.
    close(p[1]);
    child_ = pid;
    pipe_fd_ = p[0];
    // Wait for the child to listen; its port is what the clients need.
    std::string got;
    for (int waited = 0; waited < kStartTimeoutMs;) {
        pollfd f{pipe_fd_, POLLIN, 0};
        if (poll(&f, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(pipe_fd_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
            auto nl = got.find('\n');
            // The line may arrive in pieces, such as "rea" and "dy 2121\n", so the test runs on
            // all text so far.
            if (nl != std::string::npos && got.rfind("ready ", 0) == 0) {
                port_ = std::atoi(got.c_str() + 6);
                // A "stored" line may already follow in the same read; it is kept for later.
                pending_ = got.substr(nl + 1);
                // From here read_child() drains the pipe until it is empty, which would block
                // otherwise.
                fcntl(pipe_fd_, F_SETFL, O_NONBLOCK);
                return true;
            }
        } else {
            waited += 100;
        }
    }
    std::fprintf(stderr, "samplersim: the FTP server did not start (%s with python3-pyftpdlib)\n", kPython);
    stop();
    return false;
}

// A second call finds both members at -1 and does nothing.
void FtpService::stop() {
    if (child_ > 0) {
        kill(child_, SIGTERM);
        int status = 0;
        for (int waited = 0; waited < kStopTimeoutMs; waited += 10) {
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                break;
            }
            usleep(10000);
        }
        if (child_ > 0) {
            kill(child_, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(child_, &status, 0);
        }
        child_ = -1;
    }
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
}

void FtpService::read_child() {
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipe_fd_, buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, size_t(n));
            continue;
        }
        if (n == 0) {  // the child ended; the next restart starts a new one
            close(pipe_fd_);
            pipe_fd_ = -1;
        }
        break;
    }
}

}  // namespace samplersim
