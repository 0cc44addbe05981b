// Replacing several files together: each is written to a temporary file beside it, then all
// are flushed to the disk, then each is renamed over its target. A crash leaves every file
// either old or new, never half of one; writing them all before the first flush lets the
// file system take them to the disk together.
#pragma once

#include <string>
#include <vector>

#include "platform/fs.h"

namespace velt::platform {

struct filewrite {
    std::string path;
    std::string bytes;
    filemode mode = filemode::shared;
};

// Returns per file whether it was replaced, and why not.
std::vector<writeresult> writefilesatomic(const std::vector<filewrite>& files);

}  // namespace velt::platform
