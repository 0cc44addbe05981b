// Downloads that the program's window saved (the window program tells the browser thread,
// which hands them on here): a status message names the file, and the pages of this computer
// show a notice of the newest one that offers to open its folder.
#pragma once

#include <cstdint>
#include <string>

namespace velt::app {

// A download saved as `path`.
void windowdownloadsaved(const std::string& path);
// A download that could not be saved: `what` names it and says why.
void windowdownloadfailed(const std::string& what);

struct windowdownload {
    uint32_t number = 0;  // counts the downloads; 0 before the first
    bool saved = false;
    std::string message;  // the notice, HTML with "|...|" translation marks
    std::string folder;   // of a saved one
};

// The newest download of the window.
windowdownload lastwindowdownload();

}  // namespace velt::app
