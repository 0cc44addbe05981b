#include "device/outlets.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"

namespace velt::outlets {

void status(const char* fmt, ...) {
    char buf[statusmessagelist::maxlength + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    statusmessages().addtext(buf);
}

void removestatus(const char* text) { statusmessages().removenewest(text); }

bool running() { return velt::running; }

void cancelftp() {
    if (hooks().cancelftp) hooks().cancelftp();
}

void postftpread(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& serial) {
    workers::ftp().post("read", {host, user, password, serial});
}

void clearnewdata() {
    if (hooks().clearnewdata) hooks().clearnewdata();
}

void postdevdata(const std::string& serial, std::vector<std::uint8_t> registers,
                 std::vector<std::uint8_t> log1, std::vector<std::uint8_t> log2,
                 std::vector<std::uint8_t> bottles) {
    std::vector<memblock> blocks;
    blocks.push_back(std::move(registers));
    blocks.push_back(std::move(log1));
    blocks.push_back(std::move(log2));
    blocks.push_back(std::move(bottles));
    workers::datamanager().post("devdata", {serial}, std::move(blocks));
}

void postregdata(const std::string& serial, std::vector<std::uint8_t> registers) {
    std::vector<memblock> blocks;
    blocks.push_back(std::move(registers));
    workers::datamanager().post("regdata", {serial}, std::move(blocks));
}

std::string setting(const char* name) { return settings::gettext(name).value_or(""); }
std::string appdatadir() { return velt::appdatadir(); }
bool savefile(const std::string& path, const std::string& data) { return velt::savefile(path, data); }
std::string html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
std::string durationtext(std::uint32_t ms) { return velt::durationtext(ms); }
std::string sizetext(double bytes) { return velt::sizetext(bytes); }

linkhooks& hooks() {
    static linkhooks h;
    return h;
}

}  // namespace velt::outlets
