// An advisory lock on a folder, held by one open handle of this process and released when the
// handle closes (the holder's end, a crash included, releases it too). Another process, or
// another handle of this one, finds the folder busy. Children never inherit the handle.
//
//   velt::platform::folderlock lock;
//   if (lock.trylock("/data/dev_1") == velt::platform::lockstate::busy) ...;
#pragma once

#include <string>

namespace velt::platform {

enum class lockstate { locked, busy, failed };

class folderlock {
public:
    folderlock() = default;
    ~folderlock() { unlock(); }
    folderlock(folderlock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    folderlock& operator=(folderlock&& other) noexcept;
    folderlock(const folderlock&) = delete;
    folderlock& operator=(const folderlock&) = delete;

    // Never waits: locked, busy (another holder has it) or failed (the folder cannot be opened).
    // A lock this object held before is released first.
    lockstate trylock(const std::string& folder);
    void unlock();
    bool held() const { return handle_ >= 0; }

private:
    int handle_ = -1;
};

}  // namespace velt::platform
