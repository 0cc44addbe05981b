// `veltconnect read`: one device read without the web server, for scripts (cron jobs,
// gateways) and checks.
//
//   veltconnect read usb [--datadir DIR] [--timeout S]
//   veltconnect read tcp HOST[:PORT] USER [--datadir DIR] [--timeout S]
//
// The TCP password comes from the environment variable VELTCONNECT_PASSWORD or, when that
// is not set, from standard input (without echo on a terminal), never from the command line.
// The worker threads start, the device is connected and read, the read is merged into its
// folder under the data folder, and the status messages are printed as plain text while they
// arrive. Exit code 0 on success, 1 when the read failed, 2 for a bad command line.
#pragma once

namespace velt {

constexpr int readdefaulttimeoutseconds = 600;

// argv[0] is "read". installparts hooks every part of the program into the workers, as for
// the running program.
int readcommand(int argc, char** argv, void (*installparts)());

}  // namespace velt
