// The parts of the file services that are the same on every system.
#include "platform/fs.h"

#include <cstdlib>

#include "platform/system.h"

namespace velt::platform {

// The last ".tmp" counts, so "a.tmp.tmp12_3" is read as process 12, number 3.
bool isleftovertempfile(std::string_view name) {
    const size_t at = name.rfind(".tmp");
    if (at == std::string_view::npos) return false;
    std::string_view rest = name.substr(at + 4);
    const size_t underscore = rest.find('_');
    // Turns away ".tmp_3", ".tmp12" and ".tmp12_": both numbers must be there.
    if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 >= rest.size()) return false;
    auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    if (!digits(rest.substr(0, underscore)) || !digits(rest.substr(underscore + 1))) return false;
    return rest.substr(0, underscore) != std::to_string(currentprocessid());
}

bool isabandonedtempfile(std::string_view name) {
    if (!isleftovertempfile(name)) return false;
    const std::string_view rest = name.substr(name.rfind(".tmp") + 4);
    const long pid = std::strtol(std::string(rest.substr(0, rest.find('_'))).c_str(), nullptr, 10);
    // The process is looked up at the moment of the call; a pid of 0 counts as gone without
    // asking.
    return pid <= 0 || !processrunning(static_cast<uint32_t>(pid));
}

// Its own line and field loop: the platform layer comes before foundation's text tools.
std::vector<std::string> mountpointsof(std::string_view table) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        // A last line without a newline is still read.
        if (end == std::string_view::npos) end = table.size();
        std::string_view line = table.substr(pos, end - pos);
        pos = end + 1;
        const size_t a = line.find(' ');
        if (a == std::string_view::npos) continue;
        const size_t b = line.find(' ', a + 1);
        // The second field runs to the next blank, or to the line's end when there is none.
        std::string_view field = line.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
        std::string point;
        for (size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size() &&
                field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The skip of 3 and the loop's own
                // step pass all four characters; a backslash without three octal digits after it
                // is kept as it stands.
                point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
                i += 3;
            } else {
                point += field[i];
            }
        }
        if (!point.empty()) out.push_back(std::move(point));
    }
    return out;
}

}  // namespace velt::platform
