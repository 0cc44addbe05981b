// The server login's check in the Windows build, which has no libsodium: the clear form of
// "webpass", and Argon2 hashes ("$argon2id$" or "$argon2i$", version 19) computed by libgcrypt
// (Debian's mingw build). scrypt ("$7$") matches no password here, and the log says why.
#include "webui/webpassword.h"

#include <gcrypt.h>
#include <sodium.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "foundation/log.h"

namespace velt {
namespace {

const logmodule log_{"web "};

constexpr std::string_view argon2prefix = "$argon2";
constexpr std::string_view scryptprefix = "$7$";
constexpr int b64 = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
// As libsodium's interactive limits: 2 passes over 64 MiB, one lane; 16 bytes of salt, 32 of hash.
constexpr unsigned long newpasses = 2, newmemorykib = 65536, newlanes = 1;
constexpr size_t saltbytes = 16, hashbytes = 32;
// Bounds of what a setting may ask for, so a setting cannot make a login take the machine.
constexpr unsigned long maxmemorykib = 1u << 20, maxpasses = 64, maxlanes = 16;
constexpr size_t maxfieldbytes = 1024;

// What an Argon2 setting holds, and the input of derive. hashwebpassword fills in the costs and
// the salt but leaves hash empty, as derive takes the output length separately.
struct argon2setting {
    int subalgo = GCRY_KDF_ARGON2ID;
    unsigned long memorykib = 0, passes = 0, lanes = 0;
    std::vector<unsigned char> salt, hash;
};

std::optional<std::vector<unsigned char>> frombase64(std::string_view text) {
    if (text.empty() || text.size() > maxfieldbytes) return std::nullopt;
    // Base64 decodes to fewer bytes than it has characters, so the text's length is room enough;
    // the resize below cuts to the bytes really written.
    std::vector<unsigned char> out(text.size());
    size_t n = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &n, nullptr, b64) != 0)
        return std::nullopt;
    out.resize(n);
    return out;
}

std::string tobase64(const unsigned char* bytes, size_t n) {
    // The encoded length counts the terminating zero that libsodium writes, and the last resize
    // drops it: 16 bytes need 23 here and return 22 characters.
    std::string out(sodium_base64_ENCODED_LEN(n, b64), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, b64);
    out.resize(out.size() - 1);
    return out;
}

// Reads one cost such as "m=65536": the key, then one to ten digits and nothing else. "m=" and
// "m=0" both fail. out may have been changed even when the result is false.
bool number(std::string_view field, std::string_view key, unsigned long max, unsigned long& out) {
    if (!field.starts_with(key) || field.size() == key.size() || field.size() > key.size() + 10) return false;
    out = 0;
    for (char c : field.substr(key.size())) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned long>(c - '0');
    }
    return out >= 1 && out <= max;
}

// "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>", Base64 without padding.
std::optional<argon2setting> parse(std::string_view s) {
    std::vector<std::string_view> parts;
    // Starts at 1 to step over the leading "$". A trailing "$" adds an empty last part, so such a
    // setting has six parts and is refused by the count below.
    for (size_t at = 1; at <= s.size();) {
        size_t end = s.find('$', at);
        if (end == std::string_view::npos) end = s.size();
        parts.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() != 5 || parts[1] != "v=19") return std::nullopt;
    argon2setting a;
    if (parts[0] == "argon2id")
        a.subalgo = GCRY_KDF_ARGON2ID;
    else if (parts[0] == "argon2i")
        a.subalgo = GCRY_KDF_ARGON2I;
    else
        return std::nullopt;
    const std::string_view costs = parts[2];
    // Without a first comma, c1 + 1 wraps to 0 and the second search merely starts at the
    // beginning; the test that follows rejects both cases before the positions are used.
    const size_t c1 = costs.find(','), c2 = costs.find(',', c1 + 1);
    // The costs must come in the order m, t, p. Argon2 needs at least 8 KiB for each lane, so p=4
    // is refused below m=32.
    if (c1 == std::string_view::npos || c2 == std::string_view::npos ||
        !number(costs.substr(0, c1), "m=", maxmemorykib, a.memorykib) ||
        !number(costs.substr(c1 + 1, c2 - c1 - 1), "t=", maxpasses, a.passes) ||
        !number(costs.substr(c2 + 1), "p=", maxlanes, a.lanes) || a.memorykib < 8 * a.lanes)
        return std::nullopt;
    auto salt = frombase64(parts[3]);
    auto hash = frombase64(parts[4]);
    // Argon2's own minimums: 8 bytes of salt and 4 bytes of hash.
    if (!salt || !hash || salt->size() < 8 || hash->size() < 4) return std::nullopt;
    a.salt = std::move(*salt);
    a.hash = std::move(*hash);
    return a;
}

bool derive(const argon2setting& a, std::string_view password, unsigned char* out, size_t outlen) {
    // libgcrypt wants this call before its other functions, as it also initialises the library.
    if (!gcry_check_version(nullptr)) return false;
    // The order is fixed by libgcrypt: output length, passes, memory in KiB, lanes.
    const unsigned long param[4] = {static_cast<unsigned long>(outlen), a.passes, a.memorykib, a.lanes};
    gcry_kdf_hd_t hd = nullptr;
    if (gcry_kdf_open(&hd, GCRY_KDF_ARGON2, a.subalgo, param, 4, password.data(), password.size(), a.salt.data(),
                      a.salt.size(), nullptr, 0, nullptr, 0) != 0)
        return false;
    // final runs only after a successful compute, and the handle is closed whichever of them
    // fails.
    const bool ok = gcry_kdf_compute(hd, nullptr) == 0 && gcry_kdf_final(hd, outlen, out) == 0;
    gcry_kdf_close(hd);
    return ok;
}

}  // namespace

std::string hashwebpassword(std::string_view password) {
    argon2setting a;
    a.memorykib = newmemorykib;
    a.passes = newpasses;
    a.lanes = newlanes;
    a.salt.resize(saltbytes);
    randombytes_buf(a.salt.data(), a.salt.size());
    unsigned char hash[hashbytes];
    if (!derive(a, password, hash, sizeof hash)) return {};
    // Has to stay in the form that parse reads, with v=19 and the costs in the order m, t, p;
    // otherwise a new hash could not be checked at the next login.
    return "$argon2id$v=19$m=" + std::to_string(a.memorykib) + ",t=" + std::to_string(a.passes) +
           ",p=" + std::to_string(a.lanes) + "$" + tobase64(a.salt.data(), a.salt.size()) + "$" +
           tobase64(hash, sizeof hash);
}

bool ishashedwebpassword(std::string_view setting) {
    return setting.starts_with(argon2prefix) || setting.starts_with(scryptprefix);
}

bool checkwebpassword(std::string_view entered, std::string_view setting) {
    if (setting.empty()) return false;
    // Both hash prefixes are dealt with before the clear comparison, so typing the hash text
    // itself does not log in.
    if (setting.starts_with(scryptprefix)) {
        log_("error: webpass holds an scrypt hash, which this Windows build cannot check; use an Argon2 hash");
        return false;
    }
    if (setting.starts_with(argon2prefix)) {
        const std::optional<argon2setting> a = parse(setting);
        if (!a) {
            log_("error: webpass holds an Argon2 hash that cannot be read");
            return false;
        }
        // The length comes from the stored hash, not from hashbytes: Argon2 mixes the output
        // length into its result, so a 32-byte hash can only be matched by deriving 32 bytes.
        std::vector<unsigned char> got(a->hash.size());
        if (!derive(*a, entered, got.data(), got.size())) return false;
        const bool same = sodium_memcmp(got.data(), a->hash.data(), got.size()) == 0;
        sodium_memzero(got.data(), got.size());
        return same;
    }
    // A clear setting: compared in constant time for equal lengths.
    if (entered.size() != setting.size()) return false;
    return sodium_memcmp(entered.data(), setting.data(), setting.size()) == 0;
}

}  // namespace velt
