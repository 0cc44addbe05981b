// What the FTP work needs from the worker machinery, in one place: the other workers' queues and
// the FTP thread's cancel flag.
#pragma once

#include <string>
#include <vector>

namespace velt::ftpenv {

// The FTP thread's cancel flag: set whenever the communicator connects or disconnects, so the
// thread drops its work for the previous device at its next round.
void requestcancel();
bool cancelrequested();
void clearcancel();

void postdatamanager(std::string name, std::vector<std::string> args = {});
void postcommunicator(std::string name, std::vector<std::string> args = {});

}  // namespace velt::ftpenv
