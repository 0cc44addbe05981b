// The control panel: the device's display mirrored once a second, its keys as a drawn keyboard
// and as browser keys, and screenshots of the display into the desktop folder.
#pragma once

#include <optional>
#include <string>

namespace velt {

// The key drawn at a click position of the keyboard picture; empty outside every key.
std::string keyatposition(int x, int y);
// The key of a browser key code (arrows, Enter, Esc, digits); empty for other codes.
std::string keyforcode(int code);

// The base name of a screenshot from the name input: trimmed, "display" when empty; path
// separators, ".." and other characters that are unsafe in a file name become "_".
std::string screenshotbase(const std::string& typed);
// folder/base_N.png with the smallest N (1 to 99999) not taken; nullopt when all are.
std::optional<std::string> freescreenshotpath(const std::string& folder, const std::string& base);

// Device display pixels to the panel's picture: the 128 x 64 display inside a 5-pixel frame.
constexpr int panelborder = 5;

}  // namespace velt
