// What the pages read of the device link and post to it: one place for the commands the home
// page sends and for a copy of the connection state taken on the page's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/communicator.h"

namespace velt::linkview {

struct state {
    conntype type = conntype::none;
    std::string address;  // "usb" or the host
    std::string serial;
    std::string name;
};

state current();

// The console account of the current TCP connection.
struct account {
    std::string user;
    std::string password;
};
account currentaccount();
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

void setclock();
void reboot();
void key(const std::string& name);
void changeaccount(const std::string& user, const std::string& password);
// Registers written to the device: values low byte first, two bytes each.
void writeregisters(uint32_t first, uint32_t count, std::vector<uint8_t> values);
// Keeps the display read going while a page shows it.
void keeppanelalive();

}  // namespace velt::linkview
