// The settings pages' way to the device: a configuration file written into the open device's
// folder and handed to the FTP thread, which stores it on the device.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// Writes the file and posts cmd::sendfile; false (with a status message) when no device folder is
// open or the file cannot be written.
bool sendsettingsfile(const std::string& name, std::string_view text);

struct pageevent;
// Shows the page's notice "<prefix>_notread" while the device's settings were not read (the page
// then shows no device values and refuses to send), and hides it once they were.
void showsettingsread(pageevent& e, const std::string& prefix, bool read);

}  // namespace velt
