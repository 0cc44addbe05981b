// The firmware's text tables (menus, language tables, impulse table, start values), sent over
// the serial console after new firmware was written. The communicator command
// "uploadfirmwaretextfiles" finds the restarted device's console, opens it with the level-2
// service password and sends the files of the chosen firmware folder (setting
// "firmwarefolder"). Progress goes to the status messages and to the firmware page's technical
// log (through the log sink the program sets); the outcome to `result`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace velt {

class serialport;

namespace firmwaretexts {

// 0 while running, 3 once the console is open (then 4 when the page has shown it),
// 1 all files sent, 2 failed.
enum outcome : int32_t { running = 0, sent = 1, failed = 2, consoleopen = 3, shown = 4 };
extern std::atomic<int32_t> result;

// Where technical log lines (HTML) go; unset lines only reach the program log.
void setlogsink(std::function<void(const std::string&)> sink);

struct timing {
    uint32_t consolems = 60000;      // for the restarted device's console to answer
    uint32_t maxrounds = 200;        // rounds over the port list
    uint32_t askcycles = 100;        // of 100 ms, for the device to ask for the text
    uint32_t confirmcycles = 5000;   // of 10 ms, for the device to confirm a file
};
// The product's values; a test run may shorten them with VELTCONNECT_TEST_TEXTS_TIMING
// ("consolems,maxrounds,askcycles,confirmcycles").
timing activetiming();

// The whole command: find the console, open it, send the files; sets `result` to 1 or 2.
void upload();

// Sends the files of `folder` over an open console at service level 2. False at the first
// failure; a missing "Startwerte.txt" fails, the other files are optional.
bool sendall(serialport& port, const std::string& folder);

}  // namespace firmwaretexts
}  // namespace velt
