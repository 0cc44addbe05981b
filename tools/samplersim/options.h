#pragma once
// Command line of samplersim.
#include <cstdint>
#include <optional>
#include <string>

namespace samplersim {

struct Endpoint {
    std::string host = "127.0.0.1";
    int port = 0;
};

struct Options {
    // Channels
    bool tcp_enabled = true;
    Endpoint tcp{"127.0.0.1", 2323};
    std::string pty_path;             // empty: no pseudo-terminal
    bool pty_folder_owned = false;    // the folder of pty_path is ours to remove
    std::optional<Endpoint> ftp;      // unset: no FTP server
    std::string ftp_root;             // empty: a temporary folder, removed on exit
    std::string wire_log;             // empty: no wire log
    // Device model
    uint32_t seed = 1;
    int days = 30;
    std::string today;                // "YYYY-MM-DD"; empty: the local date
    std::string clock;                // "YYYY-MM-DD HH:MM:SS": the device's clock stands still there
    std::string serial = "SK4-20417";
    std::string name = "Klaeranlage Nord";
    std::string user = "admin";
    std::string password = "sampler";
    std::string pass_level2 = "4711";
    std::string pass_reboot = "0815";
    int device_code = 1;
    int variant = 2;
    int reboot_ms = 3000;
    int64_t clock_offset_s = 0;       // the device clock runs this far ahead of the PC's
    // Faults
    int latency_ms = 0;
    double drop_rate = 0;
    double corrupt_rate = 0;
    int stall_after = -1;             // block answers per connection; -1: never
    bool silent = false;
    bool chatter = false;
    int baud = 0;                     // 0: no throttling of the pseudo-terminal
    bool demo = false;
    bool verbose = false;
};

// Parses argv; on error or --help prints to stderr/stdout and returns nullopt with
// exit_code set (0 for --help).
std::optional<Options> parse_options(int argc, char** argv, int& exit_code);
extern const char* const kUsageText;

}  // namespace samplersim
