#include "ftp/ftpenv.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "foundation/statusmessages.h"
#include "foundation/workers.h"

namespace velt::ftpenv {

namespace {

std::atomic<bool>& cancelflag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

void status(const char* fmt, ...) {
    char buf[statusmessagelist::maxlength + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n >= 0) statusmessages().addtext(buf);
}

void removestatus(const char* text) { statusmessages().removenewest(text); }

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
