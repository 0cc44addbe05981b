// The DfuSe command-line tool of the Windows build: "-c" waits until a device in boot mode
// connects and names it, "-c -d --fn <image>" writes the image.
#include "platform/dfutool.h"

namespace velt::platform {

namespace {

std::vector<std::string> download(const std::string& image) {
    std::string path = image;
    for (char& c : path)
        if (c == '/') c = '\\';
    return {"-c", "-d", "--fn", path};
}

}  // namespace

const dfutool& firmwaretool() {
    static const dfutool tool {
        "DfuSeCommand.exe",
        {"-c"},
        false,
        0,
        download,
        {"STM Device ", "STM DFU device, "},
        {"Upgrade successful"},
        {},
    };
    return tool;
}

}  // namespace velt::platform
