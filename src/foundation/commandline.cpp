#include "foundation/commandline.h"

#include <algorithm>
#include <cstdlib>

namespace velt {

std::vector<std::string> splitcommandline(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    for (;;) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size()) break;
        std::string w;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') w += s[i++];
            if (i < s.size()) ++i;
        } else {
            bool quoted = false;
            while (i < s.size() && (quoted || s[i] != ' ')) {
                if (s[i] == '"')
                    quoted = !quoted;
                else
                    w += s[i];
                ++i;
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

programoptions parseoptions(int argc, char** argv, const std::vector<std::string>& subcommands) {
    programoptions o;
    for (int i = 1; i < argc; ++i) {
        if (!o.rawline.empty()) o.rawline += ' ';
        o.rawline += argv[i];
        o.arguments.emplace_back(argv[i]);
    }
    // Words the program does not know: the subcommand's when there is one.
    std::vector<std::string> others;
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            size_t eq = a.find('=');
            if (eq != std::string::npos) return a.substr(eq + 1);
            if (i + 1 >= argc) {
                o.error = a + " needs " + what;
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::string key = a.substr(0, a.find('='));
        if (key == "--datadir") {
            if (auto v = value("a folder")) {
                if (v->empty()) o.error = "--datadir needs a folder";
                o.datadir = *v;
                while (o.datadir.size() > 1 && o.datadir.back() == '/') o.datadir.pop_back();
            }
        } else if (key == "--port") {
            if (auto v = value("a port number")) {
                char* end = nullptr;
                long p = std::strtol(v->c_str(), &end, 10);
                if (v->empty() || *end || p < 0 || p > 65535)
                    o.error = "--port needs a number from 0 to 65535, not \"" + *v + "\"";
                else
                    o.port = static_cast<int>(p);
                o.serveroptions = true;
            }
        } else if (a == "--no-window") {
            o.nowindow = true;
            o.serveroptions = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a.find("-usenormalappdatadir") != std::string::npos) {
            // the data-folder switch; it counts anywhere on the line (see rawline)
        } else if (o.subcommand.empty() && a[0] != '-' &&
                   std::find(subcommands.begin(), subcommands.end(), a) != subcommands.end()) {
            o.subcommand = a;
        } else {
            others.push_back(a);
        }
    }
    if (!o.error.empty()) return o;
    if (!o.subcommand.empty()) {
        o.args = std::move(others);
        return o;
    }
    for (const std::string& a : others) {
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            o.error = a[0] == '-' ? "unknown option " + a : "unknown command " + a;
            break;
        }
    }
    return o;
}

std::string usagetext(const std::vector<subcommandline>& subcommands) {
    std::string text =
        "usage: veltconnect [options]\n"
        "  --datadir DIR   keep all data (settings, device folders, logs) in DIR\n"
        "  --port N        serve the pages on port N instead of 47234 (0: any free port)\n"
        "  --no-window     open no window (servers, gateways, tests)\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "Ctrl-C or SIGTERM stops the program.\n";
    if (subcommands.empty()) return text;
    text += "\n       veltconnect COMMAND ... [--datadir DIR]\n";
    size_t width = 0;
    for (const subcommandline& c : subcommands) width = std::max(width, c.name.size());
    for (const subcommandline& c : subcommands)
        text += "  " + c.name + std::string(width + 2 - c.name.size(), ' ') + c.summary + "\n";
    text += "\"veltconnect COMMAND --help\" shows the usage of a command.\n";
    return text;
}

}  // namespace velt
