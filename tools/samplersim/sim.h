#pragma once
// The simulator's event loop: the TCP console listener and its connections, the
// pseudo-terminal of the USB console, answer scheduling (latency, baud rate), chatter,
// restarts and the FTP service, all on one thread.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "device.h"
#include "ftpservice.h"
#include "options.h"
#include "sysio.h"
#include "wirelog.h"

namespace samplersim {

using Clock = std::chrono::steady_clock;

struct Connection {
    sysio::Fd fd = sysio::kNone;
    ChannelKind kind = ChannelKind::tcp;
    std::unique_ptr<ConsoleSession> session;
    struct Pending {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Pending> out;
    size_t pending_bytes = 0;
    bool closing = false;   // close once the output is written
    bool dead = false;
    Clock::time_point last_chatter{};
    // Serial throttling: microseconds of line time available.
    double credit_us = 0;
    Clock::time_point credit_at{};
};

class Sim {
public:
    explicit Sim(Options options);
    ~Sim();
    // Opens every channel and prints the endpoints; false when one cannot be opened.
    bool start();
    // Runs until stop_requested becomes true.
    int run(volatile bool& stop_requested);

private:
    bool open_listener();
    bool open_pty();
    void close_pty();
    void accept_tcp();
    std::unique_ptr<ConsoleSession> make_session(Connection& c, const std::string& channel);
    void read_from(Connection& c);
    void flush(Connection& c, Clock::time_point now);
    void check_pty_presence();
    void chatter(Connection& c, Clock::time_point now);
    void reboot(int delay_ms);
    void finish_reboot();
    void drop_tcp_connections();
    int poll_timeout_ms(Clock::time_point now) const;

    Options o_;
    Device device_;
    WireLog log_;
    BlockFaults faults_;
    FtpService ftp_;
    sysio::Fd listen_fd_ = sysio::kNone;
    int tcp_port_ = 0;
    std::vector<std::unique_ptr<Connection>> tcp_;
    int tcp_count_ = 0;
    // Pseudo-terminal: the master side; a Connection while a client holds the port open.
    sysio::Fd pty_master_ = sysio::kNone;
    std::string pty_device_;
    std::unique_ptr<Connection> usb_;
    int usb_opens_ = 0;
    // Restart: everything is away until this moment.
    bool rebooting_ = false;
    Clock::time_point reboot_at_{}, back_at_{};
    bool web_reset_pending_ = false;
    std::optional<Clock::time_point> ftp_restart_at_;
};

}  // namespace samplersim
