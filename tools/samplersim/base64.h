#pragma once
// Standard-alphabet Base64 as the sampler writes it in block answers and mail settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace samplersim {

std::string base64_encode(const uint8_t* data, size_t size);
inline std::string base64_encode(std::string_view text) {
    return base64_encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// Characters outside the alphabet are skipped; "=" ends the data.
std::vector<uint8_t> base64_decode(std::string_view text);

}  // namespace samplersim
