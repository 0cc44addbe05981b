#include "app/devicelinkview.h"

#include "device/communicatorthread.h"
#include "devicedata/datamanager.h"
#include "foundation/workers.h"

namespace velt::linkview {

state current() {
    communicator::identity i = devicelink().linkinfo();
    return {i.type, i.address, i.serial, i.name};
}

account currentaccount() {
    communicator::identity i = devicelink().linkinfo();
    return {i.user, i.password};
}

bool connectok() { return devicelink().connectok; }
bool connectfailed() { return devicelink().connectfailed; }

void clearflags() {
    devicelink().connectok = false;
    devicelink().connectfailed = false;
}

void cancel() { devicelink().cancelconnect = true; }

image display() { return devicelink().displayimage(); }
bool takedisplaychanged() { return devicelink().displaychanged.exchange(false); }

void setclock() { workers::communicator().post("setpctime"); }
void reboot() { workers::communicator().post("reboot"); }
void key(const std::string& name) { workers::communicator().post("key", {name}); }
void changeaccount(const std::string& user, const std::string& password) {
    workers::communicator().post("changeuserpass", {user, password});
}
void writeregisters(uint32_t first, uint32_t count, std::vector<uint8_t> values) {
    std::vector<memblock> blocks;
    blocks.push_back(std::move(values));
    workers::communicator().post("writeregsptr", {std::to_string(first), std::to_string(count)}, std::move(blocks));
}
void keeppanelalive() { devicelink().keeppanelalive(); }

void connectusb() { workers::communicator().post("connect", {"usb"}); }

void connecttcp(const std::string& host, const std::string& user, const std::string& password, bool traffic) {
    workers::communicator().post("connect", {"tcp", host, user, password, traffic ? "1" : "0"});
}

void disconnect() { workers::communicator().post("disconnect"); }

void setdevicename(const std::string& name) {
    workers::datamanager().post("setcurrentdevicename", {name});
    workers::communicator().post("setcurrentdevicename", {name});
}

}  // namespace velt::linkview
