// Secrets on the operating-system side: a line typed without echo. (Files only their owner
// may read are written with filemode::owneronly of fs.h.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velt::platform {

// One line from standard input without its line end. On a terminal the prompt goes to
// standard error and the typed characters are not echoed. Nothing at the end of the input.
std::optional<std::string> readsecretline(const std::string& prompt);

// A secret sealed by the system for this user on this computer (Windows: DPAPI), and opened
// again; nullopt where the system offers no such store (Linux) or the sealed bytes do not open.
std::optional<std::string> sealforuser(std::string_view clear);
std::optional<std::string> openforuser(std::string_view sealed);

// Overwrites the bytes of a secret no longer needed, in a way the compiler keeps.
void wipesecret(void* data, std::size_t size);

}  // namespace velt::platform
