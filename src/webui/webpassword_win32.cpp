// The server login's check in the Windows build, which has no libsodium: the clear form of
// "webpass" only. A hashed setting matches no password, and the log says why.
#include "webui/webpassword.h"

#include "foundation/log.h"

namespace velt {
namespace {

const logmodule log_{"web "};

constexpr std::string_view argon2prefix = "$argon2";
constexpr std::string_view scryptprefix = "$7$";

}  // namespace

std::string hashwebpassword(std::string_view) { return {}; }

bool ishashedwebpassword(std::string_view setting) {
    return setting.starts_with(argon2prefix) || setting.starts_with(scryptprefix);
}

bool checkwebpassword(std::string_view entered, std::string_view setting) {
    if (setting.empty()) return false;
    if (ishashedwebpassword(setting)) {
        log_("error: webpass holds a hash, which this Windows build cannot check; set the clear password");
        return false;
    }
    // Compared in constant time for equal lengths.
    if (entered.size() != setting.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < setting.size(); ++i)
        diff |= static_cast<unsigned char>(entered[i] ^ setting[i]);
    return diff == 0;
}

}  // namespace velt
