// What the pages read of the device link and post to it: one place for the commands the home
// page sends and for a copy of the connection state taken on the page's thread.
#pragma once

#include <string>

#include "device/communicator.h"

namespace velt::linkview {

struct state {
    conntype type = conntype::none;
    std::string address;  // "usb" or the host
    std::string serial;
    std::string name;
};

state current();
bool connectok();
bool connectfailed();
void clearflags();
void cancel();

// The device's display picture, and whether it changed since the last look.
image display();
bool takedisplaychanged();

void connectusb();
void connecttcp(const std::string& host, const std::string& user, const std::string& password, bool traffic);
void disconnect();
void setdevicename(const std::string& name);

}  // namespace velt::linkview
