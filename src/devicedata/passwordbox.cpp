/*
 * Holds the user's secret key in memory and turns passwords into storable text and back with
 * libsodium's secretbox. open() has to succeed first, since it fills the key and sets the flag
 * that seal() and unseal() test. A sealed field is the prefix followed by the Base64 form of
 * nonce, authentication tag and ciphertext, so it needs nothing but the key to be opened. unseal()
 * returns a field unchanged when it cannot open it.
 */
#include "devicedata/passwordbox.h"

#include <sodium.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/log.h"
#include "platform/fs.h"

namespace velt {

namespace {

const logmodule log_{"data"};

// The header declares key_ with a plain 32; the build stops here if secretbox wants another key
// length.
static_assert(crypto_secretbox_KEYBYTES == 32);

constexpr int b64variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr size_t maxsealedpassword = 1000;

}  // namespace

bool passwordbox::open(const std::string& keypath) {
    // Both flags start afresh, so a second call does not keep the result of the first.
    open_ = false;
    unreadable_ = false;
    if (sodium_init() < 0) {
        log_("error: no crypto library");
        return false;
    }
    if (!platform::pathexists(keypath)) {
        crypto_secretbox_keygen(key_.data());
        // Readable by this user only: the key unlocks every stored password. Made only where
        // none stands: another process of the data folder may have made one meanwhile.
        const saveresult made = platform::createfileatomic(
            keypath, std::string_view(reinterpret_cast<const char*>(key_.data()), key_.size()), filemode::owneronly);
        if (made) {
            open_ = true;
            return true;
        }
        // The new key was not stored, so it is wiped. If the file has appeared meanwhile, control
        // goes on below and loads the key found there.
        sodium_memzero(key_.data(), key_.size());
        if (made.fault != writefault::exists) {
            log_("error saving %s", keypath.c_str());
            return false;
        }
    }
    std::string data;
    if (!platform::readfile(keypath, data) || data.size() != key_.size()) {
        log_("error: %s cannot be read; it is kept and the stored passwords stay locked", keypath.c_str());
        sodium_memzero(data.data(), data.size());
        unreadable_ = true;
        return false;
    }
    std::memcpy(key_.data(), data.data(), key_.size());
    sodium_memzero(data.data(), data.size());
    platform::makeowneronly(keypath);
    open_ = true;
    return true;
}

std::optional<std::string> passwordbox::seal(const std::string& password) const {
    if (!open_) return std::nullopt;
    // Nonce (24 bytes), tag (16) and ciphertext (as long as the password) share one buffer: 8
    // characters make 48 bytes, or 64 in Base64.
    std::vector<uint8_t> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    // Secretbox must not see a nonce twice under one key, so each call draws a new one. The same
    // password therefore gives a different text each time.
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const uint8_t*>(password.data()),
                          password.size(), box.data(), key_.data());
    std::string text(sodium_base64_ENCODED_LEN(box.size(), b64variant), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), b64variant);
    // The encoded length counts a terminating zero, which is cut off here.
    text.resize(std::strlen(text.c_str()));
    return passwordboxprefix + text;
}

bool passwordbox::isprotected(const std::string& field) {
    return field.compare(0, sizeof passwordboxprefix - 1, passwordboxprefix) == 0;
}

std::string passwordbox::unseal(const std::string& field) const {
    const size_t prefix = sizeof passwordboxprefix - 1;
    if (!open_ || field.size() > maxsealedpassword || field.compare(0, prefix, passwordboxprefix) != 0) return field;
    std::vector<uint8_t> box(field.size());
    size_t boxlen = 0;
    // With no end pointer given, any character outside the Base64 alphabet makes decoding fail.
    // The length test keeps the subtraction below from wrapping around.
    if (sodium_base642bin(box.data(), box.size(), field.data() + prefix, field.size() - prefix, nullptr, &boxlen,
                          nullptr, b64variant) != 0 ||
        boxlen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return field;
    std::string clear(boxlen - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked before anything is decrypted: a different key or an altered field ends
    // here.
    if (crypto_secretbox_open_easy(reinterpret_cast<uint8_t*>(clear.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                   boxlen - crypto_secretbox_NONCEBYTES, box.data(), key_.data()) != 0) {
        log_("stored password does not open with this key");
        return field;
    }
    return clear;
}

}  // namespace velt
