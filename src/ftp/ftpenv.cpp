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

void postdatamanager(const std::string& command) { workers::datamanager().post(command); }
void postcommunicator(const std::string& command) { workers::communicator().post(command); }

}  // namespace velt::ftpenv
