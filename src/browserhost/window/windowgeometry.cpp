#include "browserhost/window/windowgeometry.h"

#include <algorithm>

namespace velt::browserhost {

rect placewindow(const rect& monitor, const rect& workarea) {
    // Work areas that do not lie on the monitor (a bad hint of the desktop) count as the monitor.
    rect area = workarea;
    if (area.width <= 0 || area.height <= 0) area = monitor;

    // Positions relative to the monitor first; integer division rounds toward zero.
    int x = std::max(0, (monitor.width - windowcolumn) / 2);
    int y = 0;
    int width = windowwidth;
    int height = windowheight;
    if (width > area.width) {
        x = 0;
        width = area.width;
    }
    if (height > area.height) {
        y = 0;
        height = area.height;
    }

    rect r {monitor.x + x, monitor.y + y, width, height};
    // A window at the monitor's edge starts where the panels end (top, and left alike).
    if (y == 0) r.y = area.y;
    if (x == 0) r.x = area.x;
    // Nothing may hang over the work area's far edges either.
    if (r.x + r.width > area.x + area.width) r.x = std::max(area.x, area.x + area.width - r.width);
    if (r.y + r.height > area.y + area.height) r.y = std::max(area.y, area.y + area.height - r.height);
    return r;
}

}  // namespace velt::browserhost
