#include "ftp/ftpenv.h"

#include <atomic>

#include "foundation/workers.h"

namespace velt::ftpenv {

namespace {

std::atomic<bool>& cancelflag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

void requestcancel() { cancelflag() = true; }
bool cancelrequested() { return cancelflag(); }
void clearcancel() { cancelflag() = false; }

void postdatamanager(std::string name, std::vector<std::string> args) {
    workers::datamanager().post(std::move(name), std::move(args));
}
void postcommunicator(std::string name, std::vector<std::string> args) {
    workers::communicator().post(std::move(name), std::move(args));
}

}  // namespace velt::ftpenv
