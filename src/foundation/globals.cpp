#include "foundation/globals.h"

namespace velt {

processvalues& process() {
    static processvalues values;
    return values;
}

std::atomic<bool> running {true};
std::atomic<bool> restartrequested {false};
std::atomic<uint32_t> stopdeadline {0};
std::atomic<bool> filelogging {false};

}  // namespace velt
