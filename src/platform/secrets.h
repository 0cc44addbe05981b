// Secrets on the operating-system side: files only their owner may read, and a line typed
// without echo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt::platform {

// Like writefileatomic, but the file is readable and writable by its owner only (mode 0600),
// from the moment it is created.
bool writeprivatefileatomic(const std::string& path, std::string_view bytes);

// One line from standard input without its line end. On a terminal the prompt goes to
// standard error and the typed characters are not echoed. Nothing at the end of the input.
std::optional<std::string> readsecretline(const std::string& prompt);

}  // namespace velt::platform
