/*
 * Supplies the default hand-over of device reads and holds the pointer to the outlets in use. Each
 * default wraps its arguments in a command, posts it to a worker queue and returns the ticket of
 * that post.
 */
#include "device/outlets.h"

#include <atomic>

#include "foundation/workers.h"

namespace velt {

ticket<bool> linkoutlets::devdata(const std::string& serial, std::vector<memblock> blocks) {
    return workers::datamanager().post(cmd::devdata {serial, std::move(blocks)});
}

ticket<bool> linkoutlets::regdata(const std::string& serial, memblock registers) {
    return workers::datamanager().post(cmd::regdata {serial, std::move(registers)});
}

ticket<bool> linkoutlets::ftpread(const std::string& host, const std::string& user, const std::string& password,
                                  const std::string& serial) {
    return workers::ftp().post(cmd::ftpread {host, user, password, serial, std::nullopt});
}

namespace outlets {

namespace {
linkoutlets defaults;
// Atomic, so peer() can load it while install() stores; install() turns null into &defaults.
std::atomic<linkoutlets*> installed {&defaults};
}  // namespace

linkoutlets& peer() { return *installed.load(); }

void install(linkoutlets* p) { installed = p ? p : &defaults; }

}  // namespace outlets
}  // namespace velt
