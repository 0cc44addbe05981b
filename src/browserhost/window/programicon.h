// The program's icon (resources/art/veltconnect.svg), built into the program for its window.
#pragma once

#include <string_view>

namespace velt::browserhost {

std::string_view programiconsvg();

}  // namespace velt::browserhost
