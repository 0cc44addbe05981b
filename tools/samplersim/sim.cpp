/*
 * Runs the simulated device's consoles and FTP service from a single polling loop. Sessions never
 * write to a descriptor: their hooks queue timed output on the Connection or set flags and
 * deadlines, and run() acts on these at the start of a later pass. Each pass handles restarts
 * first, then flushes output, removes dead connections, updates the device and FTP, waits, and
 * reads input. Code that wants a connection gone marks it closing or dead, and the descriptors are
 * closed in few, fixed places.
 */
#include "sim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace samplersim {

namespace {

constexpr int kChatterIntervalMs = 100;
constexpr int kIdlePollMs = 200;
constexpr int kPtyPresencePollMs = 20;
constexpr size_t kReadChunk = 65536;
constexpr double kMaxSerialBurstUs = 20000;  // line time that may pile up while idle
constexpr int kFtpRestartDelayMs = 1000;
// 32 MiB of unsent output per connection.
constexpr size_t kMaxPendingBytes = 32u << 20;

}  // namespace

// device_ is built from o_, not from the moved-from parameter, which relies on o_ being declared
// before device_ in the class.
Sim::Sim(Options options) : o_(std::move(options)), device_(o_) {
    faults_.drop = o_.drop_rate;
    faults_.corrupt = o_.corrupt_rate;
    faults_.stall_after = o_.stall_after;
    faults_.rng.seed(o_.seed);
}

Sim::~Sim() {
    close_pty();
    std::error_code ec;
    if (!o_.pty_path.empty()) std::filesystem::remove(o_.pty_path, ec);
    // remove() deletes a folder only when it is empty, so the link inside has to go first. The
    // error_code overloads keep the destructor from throwing.
    if (o_.pty_folder_owned) std::filesystem::remove(o_.pty_path.substr(0, o_.pty_path.rfind('/')), ec);
    if (listen_fd_ != sysio::kNone) sysio::close_fd(listen_fd_);
    for (auto& c : tcp_)
        if (c->fd != sysio::kNone) sysio::close_fd(c->fd);
    ftp_.stop();
}

bool Sim::start() {
    if (!o_.wire_log.empty() && !log_.open(o_.wire_log)) {
        std::fprintf(stderr, "samplersim: cannot write wire log %s: %s\n", o_.wire_log.c_str(), std::strerror(errno));
        return false;
    }
    if (o_.tcp_enabled && !open_listener()) return false;
    if (!o_.pty_path.empty() && !open_pty()) return false;
    if (o_.ftp && !ftp_.start(o_, device_)) return false;
    // The endpoints are printed only after every requested channel is open, with the port really
    // bound, so a configured port 0 shows up as the one the system chose. The flush matters when
    // stdout is a pipe, where a reader waiting for "ready" would otherwise see nothing yet.
    if (o_.tcp_enabled) std::printf("tcp %s %d\n", o_.tcp.host.c_str(), tcp_port_);
    if (!o_.pty_path.empty()) std::printf("pty %s %s\n", o_.pty_path.c_str(), pty_device_.c_str());
    if (o_.ftp) std::printf("ftp %s %d %s\n", o_.ftp->host.c_str(), ftp_.port(), ftp_.root().c_str());
    std::printf("serial %s\nuser %s %s\nready\n", o_.serial.c_str(), device_.user.c_str(), device_.password.c_str());
    std::fflush(stdout);
    log_.remark("sim", "started");
    return true;
}

bool Sim::open_listener() {
    // tcp_port_ is passed in and out: 0 on the first call selects the configured port, and after a
    // restart it holds the earlier one, so clients find the console on the same port again.
    listen_fd_ = sysio::listen_tcp(o_.tcp.host, o_.tcp.port, tcp_port_);
    return listen_fd_ != sysio::kNone;
}

bool Sim::open_pty() { return sysio::open_pty(o_.pty_path, pty_master_, pty_device_); }

void Sim::close_pty() {
    // The Connection borrows pty_master_ as its fd, so it is discarded before the descriptor is
    // closed.
    usb_.reset();
    if (pty_master_ != sysio::kNone) sysio::close_fd(pty_master_);
    pty_master_ = sysio::kNone;
}

std::unique_ptr<ConsoleSession> Sim::make_session(Connection& c, const std::string& channel) {
    SessionHooks h;
    // The hooks keep a raw pointer. It stays valid because each Connection lives on the heap
    // behind a unique_ptr, so growth of tcp_ does not move it, and because it owns the session
    // that holds the hooks.
    Connection* conn = &c;
    h.send = [this, conn](std::string bytes) {
        // A client that asks and never reads is cut off rather than buffered without end.
        conn->pending_bytes += bytes.size();
        if (conn->pending_bytes > kMaxPendingBytes) {
            conn->dead = true;
            return;
        }
        conn->out.push_back({Clock::now() + std::chrono::milliseconds(o_.latency_ms), std::move(bytes)});
    };
    // Only a mark: flush() writes what is still queued before the connection ends.
    h.close = [conn] { conn->closing = true; };
    h.reboot = [this](int delay_ms) { reboot(delay_ms); };
    h.web_reset = [this] { web_reset_pending_ = true; };
    // The account dialogue repeats its lines; the FTP server follows once they stop.
    h.credentials_changed = [this] { ftp_restart_at_ = Clock::now() + std::chrono::milliseconds(kFtpRestartDelayMs); };
    h.file_received = [this](const std::string& name, const std::string& text) { ftp_.save_system_file(name, text); };
    return std::make_unique<ConsoleSession>(c.kind, channel, device_, o_, faults_, log_, std::move(h));
}

void Sim::accept_tcp() {
    for (;;) {
        const sysio::Fd fd = sysio::accept_tcp(listen_fd_);
        if (fd == sysio::kNone) return;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->kind = ChannelKind::tcp;
        // The counter only goes up, so a channel name in the wire log is not used again for a
        // later client.
        std::string name = "tcp" + std::to_string(++tcp_count_);
        c->session = make_session(*c, name);
        log_.remark(name, "connected");
        c->session->open();
        tcp_.push_back(std::move(c));
    }
}

void Sim::read_from(Connection& c) {
    char buf[kReadChunk];
    for (;;) {
        const long n = sysio::read_some(c.fd, buf, sizeof buf);
        if (n > 0) {
            c.session->feed(std::string_view(buf, size_t(n)));
            continue;
        }
        // End of stream (0) and errors both end the connection. It stays in tcp_ until run()
        // removes it in the next pass, so the indices used while reading hold.
        if (n != sysio::kAgain) c.dead = true;
        return;
    }
}

void Sim::flush(Connection& c, Clock::time_point now) {
    // Only the front entry's time is checked, which keeps the output in order: a chatter line that
    // is due at once still waits behind a delayed answer.
    while (!c.out.empty() && c.out.front().due <= now && !c.dead) {
        std::string& b = c.out.front().bytes;
        size_t allowed = b.size();
        if (c.kind == ChannelKind::usb && o_.baud > 0) {
            // Ten bit times per byte, in microseconds: about 1042 at 9600 baud. The credit is
            // capped at 20000, so after an idle spell at most 19 bytes go out in one burst. Credit
            // short of a whole byte is kept for the next pass.
            const double byte_us = 10e6 / o_.baud;
            c.credit_us = std::min(kMaxSerialBurstUs,
                                   c.credit_us + std::chrono::duration<double, std::micro>(now - c.credit_at).count());
            c.credit_at = now;
            allowed = std::min(allowed, size_t(c.credit_us / byte_us));
            if (allowed == 0) return;
        }
        const long n = sysio::write_some(c.fd, b.data(), allowed);
        if (n < 0) {
            if (n != sysio::kAgain) c.dead = true;
            return;
        }
        if (c.kind == ChannelKind::usb && o_.baud > 0) c.credit_us -= double(n) * 10e6 / o_.baud;
        b.erase(0, size_t(n));
        c.pending_bytes -= size_t(n);
        // A partial write leaves the rest at the front of the queue for the next pass.
        if (!b.empty()) return;
        c.out.pop_front();
    }
    if (c.out.empty() && c.closing) c.dead = true;
}

void Sim::check_pty_presence() {
    if (pty_master_ == sysio::kNone) return;
    const bool present = sysio::pty_peer_present(pty_master_);
    // A session that ends while the client still holds the port leaves usb_ empty, so the next
    // pass starts a new session and counts another opening.
    if (present && !usb_) {
        usb_ = std::make_unique<Connection>();
        usb_->fd = pty_master_;
        usb_->kind = ChannelKind::usb;
        usb_->credit_at = Clock::now();
        usb_->session = make_session(*usb_, "usb");
        log_.remark("usb", "port opened " + std::to_string(++usb_opens_));
    } else if (!present && usb_) {
        log_.remark("usb", "port closed");
        usb_.reset();
        // Whatever the client left unread is gone with it.
        char buf[4096];
        while (sysio::read_some(pty_master_, buf, sizeof buf) > 0) {
        }
    }
}

void Sim::chatter(Connection& c, Clock::time_point now) {
    if (now - c.last_chatter < std::chrono::milliseconds(kChatterIntervalMs)) return;
    c.last_chatter = now;
    static const char* const kNoise[] = {"~ 3f 22 a0 17 00 00 1c", "#### 0 0 0 ####", "ERR 7 Q 12", "...",
                                         "ttt ttt 42", "\x1b[2J\x1b[H", "P 1 2 3 4 5 6 7 8 9"};
    // One counter serves all connections, so they take turns through the lines instead of each
    // getting the full series.
    static size_t i = 0;
    std::string line = std::string(kNoise[i++ % (sizeof kNoise / sizeof kNoise[0])]) + "\r\n";
    log_.sent(c.session->channel(), line);
    c.pending_bytes += line.size();
    c.out.push_back({now, line});
}

void Sim::reboot(int delay_ms) {
    // Further requests are ignored until the restart is over, so the two deadlines cannot move.
    // With a delay of 500 ms and reboot_ms 3000, the channels go at 500 ms and return at 3500 ms.
    if (rebooting_) return;
    rebooting_ = true;
    reboot_at_ = Clock::now() + std::chrono::milliseconds(delay_ms);
    back_at_ = reboot_at_ + std::chrono::milliseconds(o_.reboot_ms);
}

void Sim::drop_tcp_connections() {
    for (auto& c : tcp_) {
        // Queued output is discarded, unlike with closing. The session supplies the channel name,
        // so the remark comes before the clear.
        log_.remark(c->session->channel(), "dropped");
        sysio::close_fd(c->fd);
    }
    tcp_.clear();
}

void Sim::finish_reboot() {
    rebooting_ = false;
    // A channel that fails to reopen is only reported; the loop runs on without it.
    if (o_.tcp_enabled && !open_listener()) std::fprintf(stderr, "samplersim: TCP console did not come back\n");
    if (!o_.pty_path.empty() && !open_pty()) std::fprintf(stderr, "samplersim: USB console did not come back\n");
    if (o_.ftp) ftp_.restart(device_);
    device_.add_event(6);  // system start
    log_.remark("sim", "back after restart");
}

int Sim::poll_timeout_ms(Clock::time_point now) const {
    auto ms_until = [&](Clock::time_point t) {
        auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
        // The cast cuts off fractions, so 1 is added: with 0.4 ms left the result is 1, not 0, and
        // the loop does not spin until the deadline. Past deadlines give 0.
        return int(std::clamp<long long>(d + 1, 0, kIdlePollMs));
    };
    int t = kIdlePollMs;
    if (o_.chatter) t = std::min(t, kChatterIntervalMs);
    if (pty_master_ != sysio::kNone && !usb_) t = std::min(t, kPtyPresencePollMs);
    if (rebooting_) t = std::min(t, ms_until(reboot_at_ > now ? reboot_at_ : back_at_));
    if (ftp_restart_at_) t = std::min(t, ms_until(*ftp_restart_at_));
    auto consider = [&](const Connection& c) {
        if (c.out.empty()) return;
        t = std::min(t, ms_until(c.out.front().due));
        // Line credit builds up with time and no descriptor signals it, so a throttled port is
        // looked at every 2 ms or sooner.
        if (c.kind == ChannelKind::usb && o_.baud > 0) t = std::min(t, 2);
    };
    for (auto& c : tcp_) consider(*c);
    if (usb_) consider(*usb_);
    return t;
}

int Sim::run(volatile bool& stop_requested) {
    std::vector<sysio::Watch> fds;
    while (!stop_requested) {
        auto now = Clock::now();
        // The test for something still open makes the shutdown run once; after it these members
        // are empty until finish_reboot(). If both deadlines have passed, the shutdown still comes
        // before the reopening.
        if (rebooting_ && now >= reboot_at_ && (listen_fd_ != sysio::kNone || pty_master_ != sysio::kNone || !tcp_.empty())) {
            log_.remark("sim", "restarting");
            // The listener goes first, so that no client gets in between.
            if (listen_fd_ != sysio::kNone) sysio::close_fd(listen_fd_);
            listen_fd_ = sysio::kNone;
            drop_tcp_connections();
            // The port vanishes before the line drops: whoever sees the hang-up finds no port.
            std::error_code ec;
            if (!o_.pty_path.empty()) std::filesystem::remove(o_.pty_path, ec);
            close_pty();
            ftp_.stop();
        }
        if (rebooting_ && now >= back_at_) finish_reboot();
        if (web_reset_pending_) {
            web_reset_pending_ = false;
            for (auto& c : tcp_) c->closing = true;
            if (o_.ftp) ftp_.restart(device_);
        }
        if (ftp_restart_at_ && now >= *ftp_restart_at_) {
            ftp_restart_at_.reset();
            // During a restart this is skipped, since finish_reboot() restarts FTP with the
            // device's current state anyway.
            if (o_.ftp && !rebooting_) ftp_.restart(device_);
        }
        check_pty_presence();
        if (o_.chatter) {
            for (auto& c : tcp_) chatter(*c, now);
            if (usb_) chatter(*usb_, now);
        }
        for (auto& c : tcp_) flush(*c, now);
        if (usb_) flush(*usb_, now);
        std::erase_if(tcp_, [&](const std::unique_ptr<Connection>& c) {
            if (!c->dead) return false;
            log_.remark(c->session->channel(), "disconnected");
            sysio::close_fd(c->fd);
            return true;
        });
        // The master side stays open: it belongs to the pseudo-terminal, not to this client.
        if (usb_ && usb_->dead) usb_.reset();
        device_.tick();
        ftp_.sync(device_);

        fds.clear();
        if (listen_fd_ != sysio::kNone) fds.push_back({listen_fd_});
        // Writability is asked for only with output queued, because an idle socket is nearly
        // always writable and would end each wait at once.
        for (auto& c : tcp_) fds.push_back({c->fd, !c->out.empty()});
        if (usb_) fds.push_back({usb_->fd});
        if (ftp_.fd() >= 0) fds.push_back({ftp_.fd()});
        const int r = sysio::wait(fds, poll_timeout_ms(now));
        if (r < 0) return 1;
        if (r <= 0) continue;
        // The fds were collected in this order: listener, TCP connections, USB, FTP.
        size_t i = 0;
        // The index advances only if the listener was added to the list. Accepting waits until the
        // end of the pass, because new entries in tcp_ would have no matching watch.
        const bool incoming = listen_fd_ != sysio::kNone && fds[i++].input;
        const size_t tcp_polled = std::min(tcp_.size(), fds.size() - i);
        for (size_t k = 0; k < tcp_polled; ++k, ++i)
            if (fds[i].input || fds[i].hangup) read_from(*tcp_[k]);
        if (usb_ && i < fds.size()) {
            // A hang-up without input is left to check_pty_presence() in the next pass.
            if (fds[i].input) read_from(*usb_);
            ++i;
        }
        if (ftp_.fd() >= 0 && i < fds.size() && fds[i].any) ftp_.on_readable(device_);
        if (incoming) accept_tcp();
    }
    log_.remark("sim", "stopped");
    return 0;
}

}  // namespace samplersim
