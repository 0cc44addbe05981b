/*
 * Appends traffic to a log file, one line per entry, with local time, channel, direction mark and
 * escaped bytes. received, sent and remark all go through entry, which does nothing unless open
 * has succeeded, so callers need no check of their own.
 */
#include "wirelog.h"

#include <chrono>
#include <ctime>

#include "sysio.h"

namespace samplersim {

std::string escape_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Unsigned, so that bytes from 0x80 up give valid table indexes: 0xe4 splits into 14 and 4 and
    // is written as \xe4.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool WireLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "ab");  // the same bytes on Windows
    return file_ != nullptr;
}

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

void WireLog::entry(std::string_view channel, const char* dir, std::string_view bytes) {
    if (!file_) return;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // One clock reading supplies both parts of the stamp: 1500 ms becomes second 1 and .500.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    const std::tm tm = sysio::local_time(std::time_t(ms / 1000));
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string e = escape_bytes(bytes);
    std::fprintf(file_, "%s.%03d %.*s %s %s\n", stamp, int(ms % 1000), int(channel.size()), channel.data(),
                 dir, e.c_str());
    // Flushed per entry so that a reader sees each line while the simulator is still running.
    std::fflush(file_);
}

void WireLog::received(std::string_view channel, std::string_view bytes) { entry(channel, "<=", bytes); }
void WireLog::sent(std::string_view channel, std::string_view bytes) {
    // Answers end in CR LF; the entry is the line.
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") bytes.remove_suffix(2);
    entry(channel, "=>", bytes);
}
void WireLog::remark(std::string_view channel, std::string_view text) { entry(channel, "--", text); }

}  // namespace samplersim
