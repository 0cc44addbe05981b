/*
 * Hands out the version texts as views.
 */
#include "foundation/version.h"

#include <string>

namespace velt {

std::string_view programversion() { return VELT_VERSION; }

std::string_view programnameversion() {
    // Static, because the returned view must outlive the call.
    static const std::string text = std::string(programname) + " " + VELT_VERSION;
    return text;
}

}  // namespace velt
