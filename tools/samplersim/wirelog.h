#pragma once
// Time-stamped record of what crossed each channel, so tests can assert exactly what
// the program sent. One entry per line:
//   "2026-12-18 13:43:14.123 tcp1 <= wrbin 1 258 2 238 e207"
// "<=" is received, "=>" sent, "--" a remark; bytes outside printable ASCII are
// written as \xNN, a backslash as \\.
#include <cstdio>
#include <string>
#include <string_view>

namespace samplersim {

class WireLog {
public:
    bool open(const std::string& path);
    ~WireLog();
    bool enabled() const { return file_ != nullptr; }
    void received(std::string_view channel, std::string_view bytes);
    void sent(std::string_view channel, std::string_view bytes);
    void remark(std::string_view channel, std::string_view text);

private:
    void entry(std::string_view channel, const char* dir, std::string_view bytes);
    std::FILE* file_ = nullptr;
};

std::string escape_bytes(std::string_view bytes);

}  // namespace samplersim
