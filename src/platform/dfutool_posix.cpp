// Debian's dfu-util (0.11). Its listing ("-l") prints one
//   Found DFU: [0483:df11] ver=2200, devnum=7, cfg=1, intf=0, path="1-2", alt=0, name="...", serial="..."
// line per DFU interface and ends at once (it has no waiting list mode), so the wait is a
// listing started again until such a line comes. A DfuSe image (.dfu) carries its own target
// addresses; "-s :leave" makes the device start the new firmware when the download is done,
// which dfu-util confirms with "File downloaded successfully" (DfuSe images) or
// "Download done." (plain images). Its failures are lines of their own beginning with
// "dfu-util: " (its error prefix on standard error), "Error", "Cannot" or "error ".
#include "platform/dfutool.h"

namespace velt::platform {

namespace {

// The sampler's controller in its ROM boot mode.
constexpr const char* dfuid = "0483:df11";

std::vector<std::string> download(const std::string& image) {
    return {"-d", dfuid, "-a", "0", "-s", ":leave", "-D", image};
}

}  // namespace

const dfutool& firmwaretool() {
    static const dfutool tool {
        "dfu-util",
        {"-l", "-d", dfuid},
        true,
        1000,
        download,
        {"Found DFU: [0483:df11]"},
        {"File downloaded successfully", "Download done."},
        {"dfu-util: ", "Error", "Cannot", "error ", "No DFU capable USB device available"},
    };
    return tool;
}

}  // namespace velt::platform
