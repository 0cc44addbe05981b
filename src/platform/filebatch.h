// Replacing several files of one folder together: each is written to a temporary file beside
// it, all of them reach the disk with one flush of the file system, then each is renamed over
// its target. A crash leaves every file either old or new, never half of one, at the price
// of one flush instead of one per file.
#pragma once

#include <string>
#include <vector>

namespace velt::platform {

struct filewrite {
    std::string path;
    std::string bytes;
};

// Returns per file whether it was replaced.
std::vector<bool> writefilesatomic(const std::vector<filewrite>& files);

}  // namespace velt::platform
