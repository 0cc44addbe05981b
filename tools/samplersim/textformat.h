#pragma once
// printf-style formatting into a std::string, for the device's short answers and lines.
#include <cstdio>
#include <string>

namespace samplersim {

template <class... Args>
std::string fmt(const char* format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

}  // namespace samplersim
