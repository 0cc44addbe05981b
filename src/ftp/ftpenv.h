// What the FTP work needs from the rest of the program, in one place: the status message list,
// the worker queues and the FTP thread's cancel flag, settings, the data folder and file and
// name helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velt::ftpenv {

void status(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Removes the newest status message when it contains `text`.
void removestatus(const char* text);

// The program keeps running (false once it is stopping).
bool running();
// The communicator asked the FTP thread to drop its work (a connect or disconnect).
bool cancelrequested();
void clearcancel();

void postdatamanager(const std::string& command);
void postcommunicator(const std::string& command);

std::string setting(const char* name);
std::string appdatadir();

// File and folder names made from device texts: only letters, digits, "@", "-", "_" (and dots
// when allowed), so they never leave their folder.
std::string safename(std::string_view text, bool allowdots);

// Writes a whole file through a temporary file in the same folder.
bool savefile(const std::string& path, std::string_view bytes);
std::vector<std::string> filesin(const std::string& folder);
bool removefile(const std::string& path);
bool makefolder(const std::string& path);
bool fileexists(const std::string& path);

}  // namespace velt::ftpenv
