// Command line: the word splitting of a raw command line (for the log) and the options.
//
//   veltconnect [--datadir DIR] [--port N] [--no-window] [--help] [--version]
//   veltconnect <subcommand> ...      (argv[1] not starting with "-": handled by main)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Splits a command line into words: spaces separate; a word beginning with a double quote
// runs to the next one; inside other words each double quote toggles quoting. Quotes are dropped.
std::vector<std::string> splitcommandline(std::string_view line);

struct programoptions {
    std::string datadir;     // --datadir DIR ("" = the usual folder)
    int port = 47234;        // --port N (0 = any free port)
    bool nowindow = false;   // --no-window
    bool help = false;       // --help
    bool version = false;    // --version
    std::string error;       // a bad option, with its reason
    std::string rawline;     // the arguments joined by spaces (for the "-usenormalappdatadir" rule)
};

programoptions parseoptions(int argc, char** argv);

// The text --help prints.
std::string usagetext();

}  // namespace velt
