// The window that shows the program's pages, built on WebKitGTK when the build has it.
// Everything here runs on the browser thread: the toolkit is set up by openwindow() on the
// thread that calls it and is used by no other thread.
#pragma once

#include <string>

namespace velt::browserhost {

// Opens the window on the monitor's work area and lets it load url. False (with a log line)
// when the build has no web view, no display can be opened or the web view cannot be made.
bool openwindow(const std::string& title, const std::string& url);

// Runs the window's events until the user closes the window (true) or `running` clears (false;
// the window is then taken down). Returns at once when no window is open.
bool runwindow();

}  // namespace velt::browserhost
