// The reasons of collection attempts as the pages show them. The records keep the words of
// `read` and of the collector in English (the attempt files, /metrics and `veltconnect status`
// rely on them); a page shows each known sentence as translatable texts in its own language,
// with its variable parts (an address, a user, seconds, a nested reason) as they came, escaped.
// Any other reason is shown as it came, escaped.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// The reason as page HTML with translation marks.
std::string shownreason(std::string_view reason);
// Whether the reason, and every reason nested in it, is one of the known sentences.
bool knownreason(std::string_view reason);

}  // namespace velt
