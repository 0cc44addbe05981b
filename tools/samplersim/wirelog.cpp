#include "wirelog.h"

#include <sys/time.h>

#include <ctime>

namespace samplersim {

std::string escape_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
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
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

void WireLog::entry(std::string_view channel, const char* dir, std::string_view bytes) {
    if (!file_) return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string e = escape_bytes(bytes);
    std::fprintf(file_, "%s.%03d %.*s %s %s\n", stamp, int(tv.tv_usec / 1000), int(channel.size()), channel.data(),
                 dir, e.c_str());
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
