// Thread registry: numbers and names for the log, thread start, end reports and the wait
// for all threads at shutdown. 2000 slots, filled upward, never given back. The main
// thread registers itself as number 1 (registermainthread); other threads are started
// through startthread, which registers them and keeps their handles: the wait at shutdown
// joins them, so once it returns true no started thread runs any more and the process's
// global objects may go. Unregistered threads log as number 1999.
//
//   velt::startthread([] {
//       velt::namethread("datamanagerthread");
//       while (velt::running) { ... }
//       log_("datamanagerthread exit");
//       velt::threadexit();
//   });
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt {

constexpr int maxthreads = 2000;
constexpr int unregisteredthread = 1999;

// Clears the registry and registers the calling thread as number 1.
void registermainthread();

// Starts a registered thread; priority 2 (time critical) .. -2 (idle), 0 = normal.
// Returns the new thread's number, or 0 when the registry is full or the thread could not start.
// The routine's exceptions are caught and logged; the thread then reports its end.
int startthread(std::function<void()> routine, int priority = 0);

// Registry number of the calling thread, 1999 when it is not registered.
int threadnumber();

// Names the calling thread for the log (and for the system's thread list).
void namethread(const std::string& name);
std::string threadname(int number);

// Reports the calling thread's end: logs "exit %d %u %x %s" and marks its slot exited.
void threadexit();

// True when every registered thread has reported its end (a started one also when its routine
// returned) within timeoutms, and the started ones are joined; logs "not exited: %d" for the
// others once a second while waiting. The ends wake the wait: it returns as soon as the last
// thread is over.
bool waitallthreads(uint32_t timeoutms);

// Joins the given started threads once their routines have returned, waiting at most timeoutms
// for that; true when all were joined. A part that stops its threads calls it before it returns,
// so that none of them is still ending when the process ends: on Windows a thread's end and the
// exit's clean-up can otherwise lock each other for good.
bool jointhreads(const std::vector<int>& numbers, uint32_t timeoutms);

// Slots not marked exited, as (number, thread id) pairs; for the shutdown report.
struct threadslot {
    int number;
    uint32_t threadid;
};
std::vector<threadslot> runningthreads();

// Interactive mode: entered on every user-interface event; polling loops then sleep less.
void enterinteractivemode();
bool interactivemode();

// Timer precision (a no-op on Linux, kept for the log lines).
void raisetimerprecision();
void resettimerprecision();

}  // namespace velt
