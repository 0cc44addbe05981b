#include "foundation/commandline.h"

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

programoptions parseoptions(int argc, char** argv) {
    programoptions o;
    for (int i = 1; i < argc; ++i) {
        if (!o.rawline.empty()) o.rawline += ' ';
        o.rawline += argv[i];
    }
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
            }
        } else if (a == "--no-window") {
            o.nowindow = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a.find("-usenormalappdatadir") != std::string::npos) {
            // the data-folder switch; it counts anywhere on the line (see rawline)
        } else {
            o.error = "unknown option " + a;
        }
    }
    return o;
}

std::string usagetext() {
    return "usage: veltconnect [options]\n"
           "  --datadir DIR   keep all data (settings, device folders, logs) in DIR\n"
           "  --port N        serve the pages on port N instead of 47234 (0: any free port)\n"
           "  --no-window     open no window (servers, gateways, tests)\n"
           "  --help          show this text\n"
           "  --version       show the version\n"
           "Ctrl-C or SIGTERM stops the program.\n";
}

}  // namespace velt
