// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/globals.h"
#include "foundation/log.h"

namespace velt::test {

// Owns one folder, from construction until the destructor deletes it with its content.
class tempdir {
public:
    tempdir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velt-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl.
        char* p = mkdtemp(tmpl.data());
        path_ = p ? p : "";
    }
    ~tempdir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Binary mode leaves line ends as given. Existing content is replaced.
inline void writefile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Turns the log on into a folder of its own; the log text is read back with logtext().
class logcapture {
public:
    logcapture() {
        closelogfile();
        process().appdatadir = dir_.path();
        filelogging = true;
    }
    ~logcapture() {
        // Logging goes off before the file is closed, so that no late line opens a new one. The
        // folder is deleted after this body, when dir_ is destroyed.
        filelogging = false;
        closelogfile();
        process().appdatadir.clear();
    }
    std::string logtext() const {
        std::string all;
        // The order of the files is unspecified, and the log folder must exist or the iterator
        // throws.
        for (auto& e : std::filesystem::directory_iterator(dir_.path() + "/log")) all += readfile(e.path().string());
        return all;
    }
    const tempdir& dir() const { return dir_; }

private:
    tempdir dir_;
};

}  // namespace velt::test
