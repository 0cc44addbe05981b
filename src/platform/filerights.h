// Who may read a file: whether it is private to this user, as a file holding a password must be.
#pragma once

#include <string>

namespace velt::platform {

enum class filerights {
    missing,      // no such file (or it cannot be looked at)
    ownerprivate, // a regular file of this user that nobody else may read or write (0600, 0400)
    shared,       // group or others have rights, or another user owns it
};
filerights rightsof(const std::string& path);

// Ends this process at once, as a kill from outside does: no handler, no flush, no exit code
// of its own (tests of what survives such an end).
[[noreturn]] void killnow();

}  // namespace velt::platform
