// The browser thread: started last at start-up, it shows the pages in the program's own window
// (or in the desktop's default browser when there is no window) and stops the program when the
// window closes.
#pragma once

#include <string>

namespace velt::browserhost {

// Hooks the browser thread into the last start-up stage. Nothing opens with --no-window.
void installbrowserhost();

// The address of the pages for the server listening on port.
std::string pageurl(int port);

// The link file of the fallback: a desktop entry of type Link that opens url.
std::string linkfiletext(const std::string& url);

// The fallback: writes tmp/url.desktop in the data folder (logged) and opens url in the
// desktop's default browser. True when the browser could be started.
bool openinbrowser(const std::string& url);

}  // namespace velt::browserhost
