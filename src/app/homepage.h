// The home page and the connection workflow: connect by USB or TCP, watch and cancel the
// connect, disconnect, the known TCP connections, the saved data of earlier devices, the device
// name, the server login; and the menus in their connected and disconnected states.
#pragma once

#include <string>

namespace velt {

class pagetable;
struct pageevent;

void registerhomepage(pagetable& t);

// The menus as they are with and without a device (also used by other pages).
void menusdisconnected(pageevent& e);
void menusconnected(pageevent& e);

// The serial of a device folder: its name after "dev_" (a serial may itself hold "_").
std::string folderserial(const std::string& folder);

// An entry of the saved-data list: serial, the quoted name when devname.txt holds one, then
// " |aktualisiert:| " and the folder's lastupdated text (its date in the order of the page's
// language). Texts from files are escaped.
std::string offlineentry(const std::string& folder, int language);

// Whether a serial names an existing device folder that delete may remove.
bool deletableserial(const std::string& appdatadir, const std::string& serial);

}  // namespace velt
