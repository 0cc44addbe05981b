// The server login's password check. The setting "webpass" holds either the clear password
// (as found in existing settings files) or a salted hash: argon2id or argon2i ("$argon2..."),
// as hashwebpassword or Debian's argon2 tool make it, or scrypt ("$7$..."); entered passwords
// are compared accordingly. An empty or missing setting matches no password.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// The longest "webpass" setting read: well above every hash encoding (an argon2 encoding
// with a long salt passes 256 characters).
constexpr size_t webpasswordsettingmax = 4096;

// A salted, slow hash of the password ("$argon2id$..."); empty when hashing failed.
std::string hashwebpassword(std::string_view password);
bool ishashedwebpassword(std::string_view setting);
bool checkwebpassword(std::string_view entered, std::string_view setting);

}  // namespace velt
