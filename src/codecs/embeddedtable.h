// The table that the build generates from resources/ (see tools/packresources).
#pragma once

#include <cstddef>

#include "codecs/embeddedfiles.h"

namespace velt::embeddedtable {
extern const embeddedfile kfiles[];
extern const std::size_t kcount;
}  // namespace velt::embeddedtable
