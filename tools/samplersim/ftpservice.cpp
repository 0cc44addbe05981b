#include "ftpservice.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base64.h"
#include "textformat.h"

namespace samplersim {

namespace fs = std::filesystem;

namespace {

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

// Writes only when the content differs, so that unchanged files keep their date.
void write_if_changed(const fs::path& p, const std::string& text) {
    std::ifstream in(p, std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == text) return;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool read_quad(const std::string& line, std::array<int, 4>& out) {
    auto colon = line.find(':');
    if (colon == std::string::npos) return false;
    int a, b, c, d;
    if (std::sscanf(line.c_str() + colon + 1, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    for (int v : {a, b, c, d})
        if (v < 0 || v > 255) return false;
    out = {a, b, c, d};
    return true;
}

}  // namespace

std::string log_file_text(const std::vector<Event>& events, size_t first, size_t count, size_t first_index) {
    std::string t;
    for (size_t i = 0; i < count; ++i) {
        const Event& e = events[first + i];
        t += fmt("log[%zu];%02d.%02d.%04d;%02d:%02d:%02d;%d;%u;%u;%u\r\n", first_index + i, e.at.day, e.at.month,
                 e.at.year, e.at.hour, e.at.minute, e.at.second, e.code, unsigned(e.p1), unsigned(e.p2),
                 unsigned(e.p3));
    }
    return t;
}

std::string ip_config_text(const NetConfig& c) {
    auto q = [](const std::array<int, 4>& a) { return fmt("%03d.%03d.%03d.%03d", a[0], a[1], a[2], a[3]); };
    return "IP-Adresse: " + q(c.ip) + "\r\nSubnetmaske: " + q(c.mask) + "\r\nStandardgateway: " + q(c.gateway) +
           "\r\nDNS-Server: " + q(c.dns) + "\r\nDHCP: " + (c.dhcp ? "ein" : "aus") + "\r\n";
}

std::string mail_config_text(const MailConfig& c) {
    return "mail_serv: " + c.server + "\r\nmail_user: " + c.user + "\r\nmail_pass: " + base64_encode(c.password) +
           "\r\nmail_to: " + c.to + "\r\nmail_cc: " + c.cc + "\r\nmail_from: " + c.from + "\r\nmail_subj: " +
           c.subject + "\r\nmail_msg: " + c.text + "\r\n";
}

bool parse_ip_config(const std::string& text, NetConfig& c) {
    std::istringstream in(text);
    std::string line;
    NetConfig n = c;
    std::array<int, 4>* quads[4] = {&n.ip, &n.mask, &n.gateway, &n.dns};
    for (auto* q : quads) {
        if (!std::getline(in, line) || !read_quad(line, *q)) return false;
    }
    if (!std::getline(in, line)) return false;
    n.dhcp = line.find("ein") != std::string::npos;
    c = n;
    return true;
}

void parse_mail_config(const std::string& text, MailConfig& c) {
    MailConfig m;
    m.server = m.user = m.password = m.to = m.cc = m.from = m.subject = m.text = "";
    std::istringstream in(text);
    std::string line;
    const std::pair<const char*, std::string*> fields[] = {
        {"mail_serv: ", &m.server}, {"mail_user: ", &m.user}, {"mail_pass: ", &m.password},
        {"mail_to: ", &m.to},       {"mail_from: ", &m.from}, {"mail_subj: ", &m.subject},
        {"mail_cc: ", &m.cc}};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("mail_msg: ", 0) == 0) {
            m.text += line.substr(10);
            continue;
        }
        for (auto& [prefix, field] : fields)
            if (line.rfind(prefix, 0) == 0) *field = line.substr(std::strlen(prefix));
    }
    auto pw = base64_decode(m.password);
    m.password.assign(pw.begin(), pw.end());
    c = m;
}

FtpService::~FtpService() {
    stop();
    std::error_code ec;
    if (temporary_root_) fs::remove_all(root_, ec);
}

bool FtpService::start(const Options& o, Device& d) {
    enabled_ = true;
    host_ = o.ftp->host;
    port_ = o.ftp->port;
    verbose_ = o.verbose;
    if (o.ftp_root.empty()) {
        char tmpl[] = "/tmp/samplersim-ftp-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::fprintf(stderr, "samplersim: no temporary folder: %s\n", std::strerror(errno));
            return false;
        }
        root_ = tmpl;
        temporary_root_ = true;
    } else {
        root_ = fs::absolute(o.ftp_root).string();
    }
    std::error_code ec;
    fs::create_directories(fs::path(root_) / "LOG", ec);
    fs::create_directories(fs::path(root_) / "SYS", ec);
    if (ec) {
        std::fprintf(stderr, "samplersim: cannot create %s: %s\n", root_.c_str(), ec.message().c_str());
        return false;
    }
    write_config_files(d);
    sync(d);
    return spawn(d);
}

void FtpService::write_config_files(const Device& d) {
    write_if_changed(fs::path(root_) / "ip_config.cfg", ip_config_text(d.net));
    write_if_changed(fs::path(root_) / "mail_cfg.cfg", mail_config_text(d.mail));
}

bool FtpService::spawn(Device& d) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    const std::string port = std::to_string(port_);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(p[1], 1);
        if (!verbose_) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        std::vector<const char*> argv = {kPython, "-c", kServerScript, host_.c_str(), port.c_str(),
                                         root_.c_str(), d.user.c_str(), d.password.c_str()};
        if (verbose_) argv.push_back("verbose");
        argv.push_back(nullptr);
        execv(kPython, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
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
            if (nl != std::string::npos && got.rfind("ready ", 0) == 0) {
                port_ = std::atoi(got.c_str() + 6);
                pending_ = got.substr(nl + 1);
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
            waitpid(child_, &status, 0);
        }
        child_ = -1;
    }
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
}

bool FtpService::restart(Device& d) {
    if (!enabled_) return true;
    stop();
    return spawn(d);
}

void FtpService::on_readable(Device& d) {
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
    for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (line.rfind("stored ", 0) == 0) read_back(line.substr(7), d);
    }
}

void FtpService::read_back(const std::string& relative, Device& d) {
    const std::string text = read_file(fs::path(root_) / relative);
    if (relative == "ip_config.cfg") {
        NetConfig c = d.net;
        if (parse_ip_config(text, c)) d.apply_net_config(c);
        else if (verbose_) std::fprintf(stderr, "samplersim: ip_config.cfg not understood, kept the old settings\n");
    } else if (relative == "mail_cfg.cfg") {
        parse_mail_config(text, d.mail);
    }
}

void FtpService::sync(Device& d) {
    if (!enabled_ || synced_version_ == d.events_version()) return;
    synced_version_ = d.events_version();
    const auto& ev = d.events();
    std::map<std::string, std::pair<size_t, size_t>> days;  // name -> first, count
    for (size_t i = 0; i < ev.size(); ++i) {
        const auto& t = ev[i].at;
        auto& r = days.try_emplace(fmt("log_%04d%02d%02d.csv", t.year, t.month, t.day), i, 0).first->second;
        ++r.second;
    }
    for (auto& [name, r] : days)
        write_if_changed(fs::path(root_) / "LOG" / name, log_file_text(ev, r.first, r.second, r.first + 1));
}

void FtpService::save_system_file(const std::string& name, const std::string& text) {
    if (!enabled_) return;
    write_if_changed(fs::path(root_) / "SYS" / name, text);
}

}  // namespace samplersim
