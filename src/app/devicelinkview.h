// What the pages read of the device link and post to it: one place for the commands the home
// page sends and for a copy of the connection state taken on the page's thread. The posts give
// the ticket of their command; a page keeps it in its session and looks at it on its timer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/communicator.h"
#include "device/outlets.h"
#include "foundation/workercommands.h"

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
// A failed TCP connect's reason as the known-connection list shows it (translatable).
std::string problemtext(connectproblem why);
// Ends a connect in progress early (its ticket answers "not connected").
void cancel();

// The device's display picture, and whether it changed since a session's last look (`seen`
// is that session's mark); likewise a reload of the device's data.
image display();
bool displaychangedsince(uint64_t& seen);
bool reloadedsince(uint64_t& seen);

ticket<cmd::connectresult> connectusb();
ticket<cmd::connectresult> connecttcp(const std::string& host, const std::string& user, const std::string& password,
                                      bool traffic);
ticket<done> disconnect();
ticket<bool> setdevicename(const std::string& name);
ticket<bool> reload();

void setclock();
void reboot();
void key(const std::string& name);
void changeaccount(const std::string& user, const std::string& password);
// Registers written to the device: values low byte first, two bytes each.
void writeregisters(uint32_t first, uint32_t count, std::vector<uint8_t> values);
// Keeps the display read going while a page shows it.
void keeppanelalive();

// The status line of a device read's progress: the percentage, a bar 70 pixels wide, and, once the
// speed is known, the time left and the speed. The HTML form is what pages show; the text form is
// what a terminal shows of it ("53% 03s, 20k/sec").
struct progressline {
    static constexpr const char* mark = "background-color:#ddddee;";  // in every HTML form
    int percent = 0;
    std::string speed;  // " 2s, 20k/sec", or empty

    std::string html() const;
    std::string text() const;
};
progressline makeprogressline(const readprogress& p);

// Shows a device read's progress in the status messages: the line is replaced when its
// percentage changed, or every 2 s for the speed; nothing while it is 0 %. One per program, used
// on the communicator thread.
class progressstatus {
public:
    void show(const readprogress& p);
    void hide();

private:
    int lastpercent_ = 0;
    uint32_t lastshown_ = 0;
};

}  // namespace velt::linkview
