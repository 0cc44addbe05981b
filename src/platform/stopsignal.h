// The process's stop signal for waits. Once raised, it stays raised until lowered, and every wait
// that watches it ends at once: sleeps, socket and serial waits and connects of the device link
// and the FTP client. That is how a stop of the program reaches a thread that waits for a silent
// device, instead of the thread noticing it only when its time-out runs out.
//
//   platform::raisestop();                    // any thread, or a signal handler
//   if (!platform::sleepunlessstopped(500)) return;
//   platform::pollone(sock, pollread, 60000, platform::stopwatch());
#pragma once

#include <cstdint>

namespace velt::platform {

// What a wait watches to end early: a descriptor readable while the stop is raised (-1 when
// the system gave none; then waits end by their time-outs only).
using stopwatchhandle = int;
constexpr stopwatchhandle nostopwatch = -1;

// Async-signal-safe.
void raisestop();
void lowerstop();
bool stopraised();

// The handle for poll sets (made on the first call; call it once before a signal may come).
stopwatchhandle stopwatch();

// Sleeps up to ms; false when the stop is raised (at once, or when it comes meanwhile).
bool sleepunlessstopped(uint32_t ms);

}  // namespace velt::platform
