#pragma once
// The device's FTP server: the simulator keeps the served folder consistent with the
// device (LOG/log_YYYYMMDD.csv per day of events, ip_config.cfg, mail_cfg.cfg) and runs
// Debian's pyftpdlib as a child process on it. Configuration files that a client
// stores are read back into the device.
#include <string>
#include <sys/types.h>

#include "device.h"
#include "options.h"

namespace samplersim {

class FtpService {
public:
    ~FtpService();
    bool start(const Options& o, Device& d);
    bool restart(Device& d);  // same port, current account
    void stop();
    int fd() const { return pipe_fd_; }
    int port() const { return port_; }
    const std::string& root() const { return root_; }
    void on_readable(Device& d);
    // Rewrites the LOG files whose content changed since the last call.
    void sync(Device& d);
    // Text files received over the console (menus, tables) land in SYS/.
    void save_system_file(const std::string& name, const std::string& text);

private:
    // The OS part (ftpservice_posix.cpp; the Windows build has no FTP server).
    bool make_temporary_root();
    bool spawn(Device& d);
    void read_child();  // appends the child's output to pending_
    void read_back(const std::string& relative, Device& d);
    void write_config_files(const Device& d);

    bool enabled_ = false;
    std::string host_, root_;
    bool temporary_root_ = false;
    bool verbose_ = false;
    int port_ = 0;
    pid_t child_ = -1;
    int pipe_fd_ = -1;
    std::string pending_;
    uint64_t synced_version_ = 0;
};

// File formats, exposed for the tests of the simulator itself.
std::string log_file_text(const std::vector<Event>& events, size_t first, size_t count, size_t first_index);
std::string ip_config_text(const NetConfig& c);
std::string mail_config_text(const MailConfig& c);
bool parse_ip_config(const std::string& text, NetConfig& c);
void parse_mail_config(const std::string& text, MailConfig& c);

}  // namespace samplersim
