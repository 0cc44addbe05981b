// The program's name and version, the one place every part takes them from (the command line,
// the pages' footer, the properties of the documents it writes). The version is the project's.
#pragma once

#include <string_view>

namespace velt {

constexpr std::string_view programname = "VeltConnect";
std::string_view programversion();
// "VeltConnect 0.1.0"
std::string_view programnameversion();

}  // namespace velt
