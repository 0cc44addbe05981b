// Data URLs for PNG pictures sent to the browser inside the page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velt {

inline constexpr std::string_view kpngdataurlprefix = "data:image/png;base64,";

// "data:image/png;base64," followed by the Base64 form of the bytes.
std::string pngdataurl(std::span<const std::uint8_t> png);

// The same for the bytes of a memfile; nullopt when it is missing or empty.
std::optional<std::string> memfiledataurl(std::string_view name);

}  // namespace velt
