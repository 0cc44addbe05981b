/*
 * Turns a suggested name into a new empty file. reservedownload makes the folder, cleans the name
 * with downloadname, then tries it plain and with numberedname until a file can be created. The
 * path it returns therefore already exists, and its handle is closed again.
 */
#include "browserhost/window/downloadfile.h"

#include "platform/fs.h"

namespace velt::browserhost {

std::string downloadname(std::string_view suggested) {
    const size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
    // Runs after the control characters are gone, so none can shield a leading dot: "../.profile"
    // becomes "profile".
    const size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "download" : name;
}

std::string numberedname(const std::string& name, int n) {
    const std::string number = " (" + std::to_string(n) + ")";
    const size_t dot = name.rfind('.');
    // A dot at position 0 starts no extension: ".x" becomes ".x (2)", while "a.tar.gz" becomes
    // "a.tar (2).gz".
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

bool makefolders(const std::string& folder) {
    if (folder.empty()) return false;
    if (platform::isdirectory(folder)) return true;
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makefolders(folder.substr(0, slash))) return false;
    // Success is judged by the check below, so a folder that something else made in the meantime
    // still counts.
    platform::makedir(folder);
    return platform::isdirectory(folder);
}

std::optional<std::string> reservedownload(const std::string& folder, std::string_view suggested) {
    if (!makefolders(folder)) return std::nullopt;
    const std::string name = downloadname(suggested);
    for (int n = 1; n <= maxnumbereddownloads; ++n) {
        const std::string path = folder + "/" + (n == 1 ? name : numberedname(name, n));
        const int handle = platform::createnewfile(path);
        if (handle >= 0) {
            platform::closehandle(handle);
            return path;
        }
        // Only a name that is taken moves on to the next number; a folder that refuses every
        // file would otherwise be tried ten thousand times.
        if (!platform::pathexists(path)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velt::browserhost
