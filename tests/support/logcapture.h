// Turns the program log on into a folder of its own for one test and reads back what was
// logged; the data folder and the log switch are restored afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/globals.h"
#include "foundation/log.h"
#include "support/tempfolder.h"

namespace velt::testsupport {

class logcapture {
public:
    logcapture() : saveddir_(process().appdatadir) {
        closelogfile();
        process().appdatadir = dir_.path();
        filelogging = true;
    }
    ~logcapture() {
        filelogging = false;
        closelogfile();
        process().appdatadir = saveddir_;
    }
    logcapture(const logcapture&) = delete;
    logcapture& operator=(const logcapture&) = delete;

    // Everything logged so far, over all log files of the folder.
    std::string text() const {
        std::string all;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir_ / "log", ec)) all += readfile(e.path().string());
        return all;
    }
    bool has(std::string_view part) const { return text().find(part) != std::string::npos; }
    const tempfolder& dir() const { return dir_; }

private:
    std::string saveddir_;
    tempfolder dir_;
};

}  // namespace velt::testsupport
