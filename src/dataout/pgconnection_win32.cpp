// The Windows build has no libpq (Debian builds none for mingw): every connection fails, with a
// reason that says so, and the sink keeps its backlog as it does while a database is away.
#include "dataout/pgconnection.h"

namespace velt {

namespace {
constexpr const char* unavailable = "PostgreSQL is not available in the Windows build";
}  // namespace

pgconnection::~pgconnection() = default;

bool pgconnection::open(const pgparams&, std::string& error) {
    error = unavailable;
    return false;
}

void pgconnection::close() {}

bool pgconnection::isopen() const { return false; }

pgresult pgconnection::exec(const std::string&, const std::vector<pgvalue>&) {
    pgresult r;
    r.error = unavailable;
    return r;
}

bool pgconnection::copybegin(const std::string&, std::string& error) {
    error = unavailable;
    return false;
}

bool pgconnection::copyput(std::string_view, std::string& error) {
    error = unavailable;
    return false;
}

pgresult pgconnection::copyend(const char*) {
    pgresult r;
    r.error = unavailable;
    return r;
}

bool conninfohasnopassword(const std::string&, std::string& error) {
    error = unavailable;
    return false;
}

}  // namespace velt
