// printf-style append to a growing text, whatever the length of the result.
#pragma once

#include <string>

namespace velt {

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace velt
