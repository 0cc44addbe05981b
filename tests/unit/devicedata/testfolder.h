// A fresh temporary folder per test, removed afterwards, plus small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace velt::testing {

class testfolder {
public:
    testfolder() {
        std::random_device rd;
        // Two random numbers keep test processes running side by side out of each other's folders.
        path_ = std::filesystem::temp_directory_path() / ("veltdd_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~testfolder() {
        std::error_code ec;
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string readall(const std::string& file) {
    // Binary mode keeps line ends as they are; a file that cannot be opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeall(const std::string& file, const std::string& data) {
    // The temporary stream closes at the end of the statement, so the data can be read back at
    // once.
    std::ofstream(file, std::ios::binary) << data;
}

inline bool exists(const std::string& file) { return std::filesystem::exists(file); }

}  // namespace velt::testing
