#pragma once
// One console session of the sampler, the same protocol over the USB serial port and
// over TCP: bytes in, answers out through the hooks. The session knows nothing about
// sockets or terminals.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "options.h"
#include "wirelog.h"

namespace samplersim {

enum class ChannelKind { usb, tcp };

struct SessionHooks {
    std::function<void(std::string bytes)> send;
    std::function<void()> close;                  // end this session (TCP: drop the connection)
    std::function<void(int delay_ms)> reboot;     // restart the whole device
    std::function<void()> web_reset;              // restart the network services
    std::function<void()> credentials_changed;
    std::function<void(const std::string& name, const std::string& text)> file_received;
};

// Faults that touch block answers; shared by all sessions so that one seed gives one
// sequence of drops and damages.
struct BlockFaults {
    double drop = 0, corrupt = 0;
    int stall_after = -1;
    std::mt19937 rng{1};
    bool roll(double rate) { return rate > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < rate; }
};

constexpr int kMaxReadBytes = 480 * 1000;
constexpr int kTcpBlockBytes = 480;
constexpr size_t kMaxLineBytes = 20000;
constexpr size_t kMaxUploadBytes = 1 << 20;

class ConsoleSession {
public:
    ConsoleSession(ChannelKind kind, std::string channel, Device& device, const Options& options, BlockFaults& faults,
                   WireLog& log, SessionHooks hooks);
    void open();  // greeting of a fresh connection
    void feed(std::string_view bytes);
    const std::string& channel() const { return channel_; }

private:
    void on_line(const std::string& line);
    void on_byte_command(uint8_t byte);
    void command(const std::string& line);
    void blank_line(const std::string& line);
    void login_command(const std::vector<std::string>& w);
    void exit_command();
    void account_command(const std::vector<std::string>& w);
    void upload_command(const std::vector<std::string>& w);
    void read_command(const std::vector<std::string>& w);
    void write_command(const std::vector<std::string>& w);
    void pw_command(const std::string& arg);
    void begin_upload(const std::string& kind, int number);
    void finish_upload();
    void reply(const std::string& text);  // text + CR LF
    void prompt();
    void send(std::string bytes, std::string_view log_text = {});
    void send_block(std::string bytes, std::string_view log_text);
    std::string identification() const;

    ChannelKind kind_;
    std::string channel_;
    Device& device_;
    const Options& options_;
    BlockFaults& faults_;
    WireLog& log_;
    SessionHooks hooks_;

    std::string line_;
    bool after_cr_ = false;
    int telnet_skip_ = 0;
    bool logged_in_;
    bool monitor_ = false;
    bool account_ = false;
    int level_ = 0;
    int block_answers_ = 0;
    bool stalled_ = false;
    struct Upload {
        bool active = false;
        std::string kind;  // "menu", "tab", "default"
        int number = 0;
        std::string text;
    } upload_;
};

}  // namespace samplersim
