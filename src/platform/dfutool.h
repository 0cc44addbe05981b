// The firmware download tool of this platform, as data: its program name, the command lines
// for waiting on a device in its boot (DFU) mode and for writing an image, and the output texts
// the firmware update watches for. The update itself knows nothing of the tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velt::platform {

struct dfutool {
    std::string program;
    // Waiting for the device: this command, started again whenever it ends without a found
    // line while `waitrepeats` is set (a tool that only lists once).
    std::vector<std::string> waitargs;
    bool waitrepeats = false;
    unsigned waitrestartms = 0;  // pause before a listing is started again
    // Writing `image` (a path with '/' separators) and leaving the boot mode afterwards.
    std::vector<std::string> (*downloadargs)(const std::string& image) = nullptr;

    std::vector<std::string> foundtexts;    // a line containing one: the device is there
    std::vector<std::string> successtexts;  // a line containing one: the image is written
    std::vector<std::string> errorstarts;   // a line beginning with one: the tool failed

    bool isfound(std::string_view line) const;
    bool issuccess(std::string_view line) const;
    bool iserror(std::string_view line) const;
    // The whole command line, for log lines and the technical log.
    std::string commandline(const std::vector<std::string>& args) const;
};

const dfutool& firmwaretool();

}  // namespace velt::platform
