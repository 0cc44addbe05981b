#include "device/outlets.h"

#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/workers.h"

namespace velt::outlets {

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
linkhooks& hooks() {
    static linkhooks h;
    return h;
}

}  // namespace velt::outlets
