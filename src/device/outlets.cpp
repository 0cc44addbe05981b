// TEMPORARY stand-ins until the worker machinery is on main.
#include "device/outlets.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace velt::outlets {

void status(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}
void removestatus(const char*) {}
bool running() { return true; }
void cancelftp() {}
void postftpread(const std::string&, const std::string&, const std::string&, const std::string&) {}
void clearnewdata() {}
void postdevdata(const std::string&, std::vector<std::uint8_t>, std::vector<std::uint8_t>,
                 std::vector<std::uint8_t>, std::vector<std::uint8_t>) {}
void postregdata(const std::string&, std::vector<std::uint8_t>) {}
std::string setting(const char*) { return {}; }
std::string appdatadir() { return "/tmp"; }
bool savefile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
    return bool(f);
}
std::string html(const std::string& text) { return text; }
std::string durationtext(std::uint32_t ms) { return std::to_string(ms) + "ms"; }
std::string sizetext(double bytes) { return std::to_string(static_cast<long>(bytes)) + "b"; }
knownconnectionhooks& knownconnections() {
    static knownconnectionhooks h;
    return h;
}

}  // namespace velt::outlets
