// Command line: the word splitting of a raw command line (for the log) and the options.
//
//   veltconnect [--datadir DIR] [--port N] [--no-window] [--help] [--version]
//   veltconnect <subcommand> [its words and options] [program options]
//
// The program's options may stand anywhere, before or after a subcommand's name and words
// (`veltconnect --datadir D read usb` is `veltconnect read usb --datadir D`). With a subcommand,
// everything else (its words, its own options, --help) goes to the subcommand in order.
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
    std::vector<std::string> arguments;  // argv[1] on, as given (for the log and a restart)
    std::string subcommand;  // the first word naming a subcommand; empty for the program itself
    std::vector<std::string> args;  // the subcommand's words and options, in their order
    bool serveroptions = false;     // --port or --no-window was given
};

// `subcommands` are the names a subcommand may have; a word before the first of them that is
// none is an error, as is an unknown option without a subcommand.
programoptions parseoptions(int argc, char** argv, const std::vector<std::string>& subcommands = {});

struct subcommandline {
    std::string name;
    std::string summary;
};
// The text --help prints, with a line per subcommand.
std::string usagetext(const std::vector<subcommandline>& subcommands = {});

}  // namespace velt
