// The communicatorthread's command table: the commands that pages and other threads post to
// the communicator queue (workers::communicator()), and the display refresh after each round.
// Arguments in braces, one text each:
//
//   connect {usb} | connect {tcp, host, user, password[, traffic]}   disconnect   reload
//   reloadreg   sendprogs   loadsavedprogram (block 0: 1350 registers)
//   writeregsptr {first, count} (block 0)   setcurrentdevicename {name}   setpctime   reboot
//   restartusb   resetwebserver   changeuserpass {user, password}   key {name}
//
// Memory blocks travel with the command (owned buffers).
#pragma once

#include "device/communicator.h"

namespace velt {

// The one communicator of the program (the state of the communicatorthread).
communicator& devicelink();

// Adds the command table and the periodic display refresh to workers::communicator(); call once
// before the worker threads start.
void registercommunicatorcommands();

}  // namespace velt
