// Command line: the word splitting of a raw command line (for the log), and one table-driven
// option parser for the program and each of its subcommands.
//
//   veltconnect [--datadir DIR] [--port N] [--no-window] [--help] [--version]
//   veltconnect <subcommand> [its words and options] [program options]
//
// The program's options may stand anywhere, before or after a subcommand's name and words
// (`veltconnect --datadir D read usb` is `veltconnect read usb --datadir D`). With a subcommand,
// everything else (its words, its own options, --help) goes to the subcommand in order, and the
// subcommand's table (a `commandsyntax`) reads it:
//
//   const commandsyntax syntax = {.name = "read", .summary = "...", .usage = "usage: ...\n",
//       .options = {{.name = "--timeout", .kind = optionkind::number, .value = "S",
//                    .help = "give up after S seconds", .fallback = "600", .min = 1, .max = 86400}}};
//   const parsedline line = parsecommandline(syntax, args);
//   line.number("--timeout");   // 600 when not given; the parse checked the range
//
// Every option row holds the option's name, the kind of value, its default and its help line; the
// --help text is made from the same rows, so the two cannot drift apart.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

// Splits a command line into words: spaces separate; a word beginning with a double quote
// runs to the next one; inside other words each double quote toggles quoting. Quotes are dropped.
std::vector<std::string> splitcommandline(std::string_view line);

enum class optionkind {
    flag,    // no value: given or not
    text,    // any non-empty text
    number,  // a whole number from `min` to `max`
    choice,  // one of `choices`
};

// One option: its name, its value, its default and its help line.
struct optionrow {
    std::string_view name = {};  // "--timeout", "-o"
    optionkind kind = optionkind::flag;
    std::string_view value = {};  // the value's name in the help ("S", "DIR"); a choice shows its choices
    std::string_view help = {};   // one paragraph; the help text wraps it and adds the default
    std::string_view fallback = {};  // the value when the option is not given ("" = none), shown as the default
    // How an error names the value: text "a folder", number "a number of seconds" (defaults "a
    // value", "a number"); choice: what one choice is called ("format": unknown format "doc").
    std::string_view what = {};
    long min = 0, max = 0;                 // number: the range, both included
    std::vector<std::string_view> choices = {};  // choice: the accepted values
    bool repeats = false;                  // may stand more than once; every value is kept
    // text: a check of the value's form (a date, a name); a value it refuses is named by `what`
    // ("--since needs a date YYYY-MM-DD, not \"x\"").
    bool (*valid)(std::string_view value) = nullptr;
};

// A command's whole command line: what --help prints and the options it takes.
struct commandsyntax {
    std::string_view name = {};     // "read" (error lines begin "veltconnect read: "); "" for the program
    std::string_view summary = {};  // the subcommand's line in the program's --help
    std::string_view usage = {};    // the "usage: ..." lines, each ending in a newline
    std::string_view about = {};    // what it does and what its words are (optional, newline-ended)
    std::vector<optionrow> options = {};
    std::string_view notes = {};  // after the options: exit codes and the like (optional, newline-ended)
    int maxwords = -1;  // the most words (no options) the command takes; -1: any, the command checks them
};

// The words and options of one command line, as its table read them.
class parsedline {
public:
    std::vector<std::string> words;  // the words that are no option, in their order
    bool help = false;               // --help or -h
    std::string error;               // the first fault (unknown option, missing or bad value)

    // Each of these throws std::logic_error for a name the table does not have (a typo in code).
    bool given(std::string_view name) const;
    // The last value given, or the default.
    std::string text(std::string_view name) const;
    // text() as a number (0 when neither given nor defaulted).
    long number(std::string_view name) const;
    // Every value given, in order (for an option that repeats).
    std::vector<std::string> all(std::string_view name) const;
    // Of the named options, the one given last ("" when none): for pairs like --semicolon and --comma.
    std::string_view last(std::initializer_list<std::string_view> names) const;

private:
    friend parsedline parsecommandline(const commandsyntax&, const std::vector<std::string>&, bool);
    const optionrow& row(std::string_view name) const;
    const commandsyntax* syntax_ = nullptr;
    std::vector<std::pair<std::string_view, std::string>> given_;  // option name, value; in order
};

// Reads args (the words after the command's name) with the command's table. "--" ends the options:
// every word after it is a word. With `keepothers`, unknown options and --help are no error but
// kept in `words` in their place (the program's pass over a line that holds a subcommand).
parsedline parsecommandline(const commandsyntax& syntax, const std::vector<std::string>& args,
                            bool keepothers = false);

// The --help text: usage, about, a line per option (with the program's --datadir for a
// subcommand) and the notes.
std::string helptext(const commandsyntax& syntax);

// Prints "veltconnect NAME: ERROR" and the help text to standard error; returns 2, the exit code
// of a bad command line.
int commandlineerror(const commandsyntax& syntax, std::string_view error);

// The program's own table.
const commandsyntax& programsyntax();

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

// `subcommands` are the names a subcommand may have; without one of them on the line, an
// unknown option or a word is an error.
programoptions parseoptions(int argc, char** argv, const std::vector<std::string>& subcommands = {});

struct subcommandline {
    std::string name;
    std::string summary;
};
// The program's --help text, with a line per subcommand.
std::string usagetext(const std::vector<subcommandline>& subcommands = {});

}  // namespace velt
