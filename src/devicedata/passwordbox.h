// Protection of stored device passwords: secret-key encryption (libsodium's secretbox) with
// a key of this user, kept in a file of the data folder, then encoded without commas so the
// text fits a comma-separated line. Fields that are not in this form are old clear-text
// passwords and are read as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velt {

constexpr char passwordboxprefix[] = "sbx1_";
constexpr char passwordkeyfile[] = "connections.key";

class passwordbox {
public:
    // Loads the key from keypath, or makes and stores a new one when there is none. A key
    // file that is there but cannot be read (or is damaged) is never replaced: the passwords
    // sealed with it would be lost. False when no key is open; then seal() gives nothing.
    bool open(const std::string& keypath);
    // Why open() failed: the key file is there but unreadable (as opposed to not writable).
    bool keyunreadable() const { return unreadable_; }
    bool isopen() const { return open_; }

    // The protected form of a password, or nothing without a key.
    std::optional<std::string> seal(const std::string& password) const;
    // The password of a stored field: the clear text of a protected field, or the field itself.
    std::string unseal(const std::string& field) const;
    // Whether a stored field has the protected form (whether or not this key opens it).
    static bool isprotected(const std::string& field);

private:
    std::array<uint8_t, 32> key_{};
    bool open_ = false;
    bool unreadable_ = false;
};

}  // namespace velt
