// Stored device passwords on Windows: sealed by DPAPI for this user on this computer (no key
// file of our own), then Base64-encoded behind the prefix "dpapi1_". A field sealed by the
// Linux build ("sbx1_") counts as protected but does not open here: its password must be
// typed again.
#include "devicedata/passwordbox.h"

#include <string_view>

#include "codecs/base64.h"
#include "foundation/log.h"
#include "platform/secrets.h"

namespace velt {

namespace {

const logmodule log_{"data"};

constexpr std::string_view dpapiprefix = "dpapi1_";
constexpr size_t maxsealedpassword = 4000;  // a DPAPI blob carries about 200 bytes of its own

}  // namespace

bool passwordbox::open(const std::string&) {
    unreadable_ = false;
    open_ = platform::sealforuser("probe").has_value();
    if (!open_) log_("error: the system's data protection is not available");
    return open_;
}

std::optional<std::string> passwordbox::seal(const std::string& password) const {
    if (!open_) return std::nullopt;
    const std::optional<std::string> sealed = platform::sealforuser(password);
    if (!sealed) return std::nullopt;
    return std::string(dpapiprefix) + base64encode(*sealed);
}

bool passwordbox::isprotected(const std::string& field) {
    return field.starts_with(dpapiprefix) || field.starts_with(passwordboxprefix);
}

std::string passwordbox::unseal(const std::string& field) const {
    if (!open_ || field.size() > maxsealedpassword || !field.starts_with(dpapiprefix)) return field;
    const std::vector<uint8_t> blob = base64decodebytes(std::string_view(field).substr(dpapiprefix.size()));
    std::optional<std::string> clear =
        platform::openforuser(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (!clear) {
        log_("stored password does not open for this user");
        return field;
    }
    return *clear;
}

}  // namespace velt
