// The server login's password check. The setting "webpass" holds either the clear password
// (as found in existing settings files) or a salted hash made by hashwebpassword; entered
// passwords are compared accordingly. An empty or missing setting matches no password.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// A salted, slow hash of the password ("$argon2id$..."); empty when hashing failed.
std::string hashwebpassword(std::string_view password);
bool ishashedwebpassword(std::string_view setting);
bool checkwebpassword(std::string_view entered, std::string_view setting);

}  // namespace velt
