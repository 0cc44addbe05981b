// Secrets on the operating-system side: a line typed without echo. (Files only their owner
// may read are written with filemode::owneronly of fs.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt::platform {

// One line from standard input without its line end. On a terminal the prompt goes to
// standard error and the typed characters are not echoed. Nothing at the end of the input.
std::optional<std::string> readsecretline(const std::string& prompt);

}  // namespace velt::platform
