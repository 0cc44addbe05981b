// The page script: the client runtime that sends every user action and the timer poll to
// "index.cgi" and applies the update records of the answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt {

struct clientscriptoptions {
    std::string sessionid;
    uint32_t timerinterval = 0;  // 0 = no timer; below 10 = 1000 ms
    int browser = 0;
    int browserversion = 0;
    std::vector<std::string> cachedimages;  // pictures to preload
};

// "<script type=...>" ... "</script>".
std::string clientscript(const clientscriptoptions& options);

}  // namespace velt
