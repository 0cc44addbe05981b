#include "device/outlets.h"

#include <atomic>

#include "foundation/workers.h"

namespace velt {

void linkoutlets::devdata(const std::string& serial, std::vector<memblock> blocks) {
    workers::datamanager().post("devdata", {serial}, std::move(blocks));
}

void linkoutlets::regdata(const std::string& serial, memblock registers) {
    std::vector<memblock> blocks;
    blocks.push_back(std::move(registers));
    workers::datamanager().post("regdata", {serial}, std::move(blocks));
}

void linkoutlets::ftpread(const std::string& host, const std::string& user, const std::string& password,
                          const std::string& serial) {
    workers::ftp().post("read", {host, user, password, serial});
}

namespace outlets {

namespace {
linkoutlets defaults;
std::atomic<linkoutlets*> installed {&defaults};
}  // namespace

linkoutlets& peer() { return *installed.load(); }

void install(linkoutlets* p) { installed = p ? p : &defaults; }

}  // namespace outlets
}  // namespace velt
