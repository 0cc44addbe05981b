// Files for tests: a fresh temporary folder removed with everything in it, and whole-file reads
// and writes. Header only; tests include it as "support/tempfolder.h".
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace velt::testsupport {

inline std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writefile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class tempfolder {
public:
    // A new folder of a random name that only its owner may enter; '/' separators.
    tempfolder() {
        std::random_device random;
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const std::filesystem::path p = base / ("velt-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(p, ec)) {
                std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
                path_ = p.generic_string();
            }
        }
    }
    ~tempfolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    tempfolder(const tempfolder&) = delete;
    tempfolder& operator=(const tempfolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the folder, making its parent folders.
    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(p.parent_path());
        writefile(p.string(), bytes);
    }
    std::string read(const std::string& relative) const { return readfile(*this / relative); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(*this / relative); }

private:
    std::string path_;
};

}  // namespace velt::testsupport
