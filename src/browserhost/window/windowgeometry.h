// Where the program's window goes: centred on a 1150-pixel column of the monitor, 1160 x 1500,
// shrunk to the work area (the monitor less its panels) and placed below a panel at the top.
// All rectangles are outer window rectangles (frame included) in desktop coordinates.
#pragma once

namespace velt::browserhost {

struct rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const rect&) const = default;
};

constexpr int windowcolumn = 1150;  // x = (monitor width - windowcolumn) / 2
constexpr int windowwidth = 1160;
constexpr int windowheight = 1500;

// The window's outer rectangle on a monitor with the given geometry and work area.
rect placewindow(const rect& monitor, const rect& workarea);

}  // namespace velt::browserhost
