// What every fuzz target uses to report a broken property: abort, which libFuzzer records as a
// finding with the input that caused it.
#pragma once

#include <cstdlib>

namespace velt {

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace velt
