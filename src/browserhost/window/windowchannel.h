// How the program and its window program (veltconnect-window) talk. The program starts
//   veltconnect-window --title TITLE URL
// with its standard input on a pipe: the end of that input asks the window to close. The
// window program writes one line per event on its standard output:
//   "log TEXT"            a line for the program's log
//   "saved PATH"          a download was saved as PATH
//   "failed NAME: TEXT"   a download could not be saved
// and ends with `windowclosed` once its window is gone (closed by the user, or at the end of
// its input), or with `windowunavailable` when it cannot open a window (no display, no
// monitor, no web view). Any other end is a failure of the window program.
#pragma once

#include <string_view>

namespace velt::browserhost {

constexpr std::string_view windowprogramname = "veltconnect-window";

constexpr std::string_view windowlogline = "log ";
constexpr std::string_view windowsavedline = "saved ";
constexpr std::string_view windowfailedline = "failed ";

constexpr int windowclosed = 0;
constexpr int windowbadcommandline = 1;
constexpr int windowunavailable = 2;

}  // namespace velt::browserhost
