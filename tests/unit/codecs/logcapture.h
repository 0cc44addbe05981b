// Turns file logging on into a fresh folder for one test and reads back what was logged.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/globals.h"
#include "foundation/log.h"

namespace velt::testing {

// Works by swapping process-wide state, the log folder and the logging switch, so only one should
// live at a time: the destructor turns logging off whatever it was before.
class logcapture {
public:
    logcapture() {
        static int n = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("velt_codecs_log_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::create_directories(dir_);
        saveddir_ = process().appdatadir;
        process().appdatadir = dir_.string();
        // Closed between the change of folder and the switching on, so that a log file opened
        // under the old folder is not carried into the capture.
        closelogfile();
        filelogging = true;
    }
    ~logcapture() {
        // Logging stops and the file is closed before its folder is deleted.
        filelogging = false;
        closelogfile();
        process().appdatadir = saveddir_;
        std::filesystem::remove_all(dir_);
    }
    std::string text() const {
        std::string name = currentlogfile();
        if (name.empty()) return {};
        std::ifstream in(name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Finds a part of a line too, and reads the file anew on each call.
    bool has(std::string_view line) const { return text().find(line) != std::string::npos; }

private:
    std::filesystem::path dir_;
    std::string saveddir_;
};

}  // namespace velt::testing
