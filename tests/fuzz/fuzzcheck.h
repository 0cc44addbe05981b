// What every fuzz target uses to report a broken property: abort, which libFuzzer records as a
// finding with the input that caused it; and a private data folder for targets that write files.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velt {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A fresh folder for one fuzzing process, in memory (/dev/shm) where the machine has it: a target
// that saves files per run would otherwise spend its time waiting on the disk's syncs. libFuzzer
// ends without running exit handlers, so the folders of earlier processes that are gone are
// removed here.
inline std::filesystem::path fuzzdatafolder(const std::string& target) {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    const std::string prefix = "velt_fuzz_" + target + "_";
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
    std::filesystem::path made = base / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(made, ec);
    return made;
}

}  // namespace velt
