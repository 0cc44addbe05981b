// What the device link needs from the rest of the program, in one place: the other workers'
// queues and flags, settings and the data folder. Status messages go through statusmessages().
//
// The hooks are set at start-up by the libraries that build on this one (FTP thread, device data,
// list of known connections); unset hooks do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::outlets {

bool running();

void cancelftp();
void postftpread(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& serial);

void clearnewdata();
void postdevdata(const std::string& serial, std::vector<std::uint8_t> registers,
                 std::vector<std::uint8_t> log1, std::vector<std::uint8_t> log2,
                 std::vector<std::uint8_t> bottles);
void postregdata(const std::string& serial, std::vector<std::uint8_t> registers);

std::string setting(const char* name);
std::string appdatadir();
bool savefile(const std::string& path, const std::string& data);

struct linkhooks {
    // Sets the FTP thread's cancel flag: it drops its work for the previous device.
    std::function<void()> cancelftp;
    // Clears the data manager's "newdata" flag.
    std::function<void()> clearnewdata;
    // The serial number a TCP host led to (list of known connections).
    std::function<void(const std::string& host, const std::string& serial)> recordserial;
    // New console account of a device.
    std::function<void(const std::string& serial, const std::string& user,
                       const std::string& password)>
        storecredentials;
};
linkhooks& hooks();

}  // namespace velt::outlets
