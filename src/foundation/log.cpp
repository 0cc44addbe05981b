#include "foundation/log.h"

#include <cstdarg>

namespace velt {

// Placeholder until the log file writer lands: lines are dropped.
void logmodule::operator()(const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    va_end(ap);
}

void logmodule::lasterror() const {}

}  // namespace velt
