/*
 * Makes and checks the login password's setting with libsodium. The setting's prefix picks the
 * Argon2 verifier, the scrypt verifier or a plain comparison; if the library cannot start, hashing
 * returns an empty string and a hashed setting matches nothing.
 */
#include "webui/webpassword.h"

#include <sodium.h>

namespace velt {
namespace {

bool sodiumready() {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure. The static runs it once.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

constexpr std::string_view argon2prefix = "$argon2";
constexpr std::string_view scryptprefix = "$7$";

}  // namespace

std::string hashwebpassword(std::string_view password) {
    if (!sodiumready()) return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool ishashedwebpassword(std::string_view setting) {
    return setting.starts_with(argon2prefix) || setting.starts_with(scryptprefix);
}

bool checkwebpassword(std::string_view entered, std::string_view setting) {
    if (setting.empty()) return false;
    if (ishashedwebpassword(setting)) {
        if (!sodiumready()) return false;
        // The verifiers take a C string, and a view need not end in a zero byte.
        std::string hash(setting);
        if (setting.starts_with(scryptprefix))
            return crypto_pwhash_scryptsalsa208sha256_str_verify(hash.c_str(), entered.data(), entered.size()) == 0;
        return crypto_pwhash_str_verify(hash.c_str(), entered.data(), entered.size()) == 0;
    }
    // A clear setting: compared in constant time for equal lengths.
    if (entered.size() != setting.size()) return false;
    return sodium_memcmp(entered.data(), setting.data(), setting.size()) == 0;
}

}  // namespace velt
