#include "app/readcommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devicedata/datamanager.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/outcomes.h"
#include "foundation/startup.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/workers.h"
#include "platform/secrets.h"
#include "platform/system.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

constexpr char passwordvariable[] = "VELTCONNECT_PASSWORD";
// How often the messages are printed while the read waits for an outcome.
constexpr uint32_t printms = 100;

const char usage[] =
    "usage: veltconnect read usb [--timeout S] [--datadir DIR]\n"
    "       veltconnect read tcp HOST[:PORT] USER [--timeout S] [--datadir DIR]\n"
    "\n"
    "Reads one sampler (over USB, or over the network with its FTP files) into its folder\n"
    "in the data folder and prints the messages of the read.\n"
    "  --timeout S     give up after S seconds (default 600); the read, the FTP\n"
    "                  synchronisation and the final steps all count\n"
    "  --datadir DIR   the data folder (default: the program's usual one)\n"
    "The TCP password is read from VELTCONNECT_PASSWORD or, when unset, from standard input.\n"
    "Exit codes: 0 read and saved; 1 the read, the device folder, a write or the FTP\n"
    "synchronisation failed, or the time ran out; 2 bad command line or no password;\n"
    "over TCP: 3 no connection at the address (unknown name, refused or no answer),\n"
    "4 the login was not accepted (wrong user or password), 5 what answered is not a sampler.\n";

// The exit codes of a TCP connect that failed for a known reason.
constexpr int exitunreachable = 3, exitrejected = 4, exitnotsampler = 5;

struct readoptions {
    bool tcp = false;
    std::string host, user;
    int timeoutseconds = readdefaulttimeoutseconds;
    bool help = false;
    std::string error;
};

readoptions parse(const std::vector<std::string>& args) {
    readoptions o;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        } else if (a == "--timeout") {
            if (i + 1 >= args.size()) {
                o.error = a + " needs a value";
                return o;
            }
            char* end = nullptr;
            const long v = std::strtol(args[++i].c_str(), &end, 10);
            if (args[i].empty() || *end || v <= 0 || v > maxtimeoutseconds) {
                o.error = "--timeout needs a number of seconds from 1 to " + std::to_string(maxtimeoutseconds);
                return o;
            }
            o.timeoutseconds = static_cast<int>(v);
        } else if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
            return o;
        } else {
            words.push_back(a);
        }
    }
    if (words.size() == 1 && words[0] == "usb") return o;
    if (words.size() == 3 && words[0] == "tcp" && !words[1].empty()) {
        o.tcp = true;
        o.host = words[1];
        o.user = words[2];
        return o;
    }
    o.error = words.empty() ? "read what? usb or tcp" : "bad arguments";
    return o;
}

std::optional<std::string> password() {
    const std::string prefix = std::string(passwordvariable) + "=";
    for (const std::string& e : platform::environmentstrings())
        if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
    return platform::readsecretline("Password: ");
}

// The command line speaks English: the messages are translated like the pages' and printed
// without their markup.
std::string commandlinetext(std::string text) {
    const int english = translations().languageindex("en");
    if (english >= 0) translations().translateline(text, english);
    return statusplaintext(text, english < 0);
}

// Prints the messages that were not printed yet (each carries its time, so repeats are new),
// in English.
class messageprinter {
public:
    messageprinter() = default;

    void print() {
        if (!statusmessages().takechanged()) return;
        const auto lines = statusmessages().lines();
        for (const std::string& l : lines) {
            if (printed_.count(l)) continue;
            printed_.insert(l);
            std::printf("%s\n", commandlinetext(l).c_str());
        }
        std::fflush(stdout);
    }

private:
    std::set<std::string> printed_;
};

// The time left of the read's --timeout.
class deadline {
public:
    explicit deadline(int seconds) : end_(msnow64() + static_cast<uint64_t>(seconds) * 1000) {}
    uint32_t leftms() const {
        const uint64_t now = msnow64();
        return now >= end_ ? 0 : static_cast<uint32_t>(end_ - now);
    }

private:
    uint64_t end_;
};

// Waits until done holds, the time is up or the program stops, printing the messages meanwhile.
outcomecounts waitfor(messageprinter& printer, const deadline& time,
                      const std::function<bool(const outcomecounts&)>& done) {
    outcomecounts seen = outcomes().now();
    for (;;) {
        printer.print();
        if (done(seen) || !running || time.leftms() == 0) return seen;
        seen = outcomes().waituntil(done, std::min(printms, time.leftms()));
    }
}

}  // namespace

std::string commandlinefault(writefault fault) {
    return commandlinetext(std::string(writefaultnote(fault)));
}

std::string commandlinefault(const outcomecounts& before, const outcomecounts& after) {
    if (after.since(before, outcome::diskfull)) return commandlinefault(writefault::diskfull);
    if (after.since(before, outcome::readonlyfolder)) return commandlinefault(writefault::readonly);
    return {};
}

int readcommand(const programoptions& options) {
    const readoptions o = parse(options.args);
    if (o.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::string error = o.error;
    if (error.empty() && options.serveroptions) error = "--port and --no-window are options of the program, not of read";
    if (!error.empty()) {
        std::fprintf(stderr, "veltconnect read: %s\n%s", error.c_str(), usage);
        return 2;
    }
    std::string pass;
    if (o.tcp) {
        const auto p = password();
        if (!p) {
            std::fprintf(stderr, "veltconnect read: no password (set %s or give it on standard input)\n",
                         passwordvariable);
            return 2;
        }
        pass = *p;
    }

    startup::startprocess(options);
    const deadline time(o.timeoutseconds);
    if (!startup::startparts(true)) {
        std::fprintf(stderr, "veltconnect read: could not start the worker threads\n");
        startup::stopprocess();
        return 1;
    }

    const outcomecounts before = outcomes().now();
    if (o.tcp)
        workers::communicator().post("connect", {"tcp", o.host, o.user, pass});
    else
        workers::communicator().post("connect", {"usb"});

    // The read and its merge into the device folder.
    messageprinter printer;
    auto readended = [&](const outcomecounts& c) {
        return c.since(before, outcome::readfailed) || c.since(before, outcome::folderfailed) ||
               c.since(before, outcome::mergesaved) || c.since(before, outcome::mergefailed);
    };
    outcomecounts seen = waitfor(printer, time, readended);
    std::string failure;
    int failurecode = 1;
    if (seen.since(before, outcome::unreachable)) {
        failure = "no connection to " + o.host + " (unknown name, refused or no answer)";
        failurecode = exitunreachable;
    } else if (seen.since(before, outcome::loginrejected)) {
        failure = "the login as " + o.user + " was not accepted (wrong user or password)";
        failurecode = exitrejected;
    } else if (seen.since(before, outcome::notsampler)) {
        failure = "what answers at " + o.host + " is not a sampler";
        failurecode = exitnotsampler;
    } else if (seen.since(before, outcome::readfailed))
        failure = "the device read failed";
    else if (seen.since(before, outcome::folderfailed))
        failure = "the device folder could not be opened";
    else if (!readended(seen))
        failure = running ? "no answer within " + std::to_string(o.timeoutseconds) + " s" : "stopped";

    // After a TCP read the FTP thread fetches the device's log files: the read is complete once
    // they are merged and saved, or the synchronisation failed.
    if (failure.empty() && o.tcp) {
        auto syncended = [&](const outcomecounts& c) {
            return c.since(before, outcome::syncmerged) || c.since(before, outcome::syncfailed);
        };
        seen = waitfor(printer, time, syncended);
        if (seen.since(before, outcome::syncfailed))
            failure = "the FTP synchronisation failed";
        else if (!syncended(seen))
            failure = running ? "the FTP synchronisation did not end within " + std::to_string(o.timeoutseconds) + " s"
                              : "stopped";
    }
    if (failure.empty()) {
        // What the read posted behind it (the last messages) is done once an in-order call returns.
        const bool flushed = workers::datamanager().callinorder("getdatalist", {}, {}, time.leftms()).has_value();
        workers::communicator().call("disconnect", {}, {}, time.leftms());
        if (!flushed) failure = "the data manager did not finish within " + std::to_string(o.timeoutseconds) + " s";
    }
    if (failure.empty() && outcomes().now().since(before, outcome::mergefailed))
        failure = "the data could not be saved";
    printer.print();
    if (!failure.empty()) failure += commandlinefault(before, outcomes().now());
    if (failure.empty())
        std::printf("read %s \"%s\" into %s\n", currentdeviceserial().c_str(), currentdevicename().c_str(),
                    currentdevicefolder().c_str());
    else
        std::fprintf(stderr, "veltconnect read: %s\n", failure.c_str());
    std::fflush(stdout);
    startup::stopprocess();
    return failure.empty() ? 0 : failurecode;
}

const char* readusage() { return usage; }

}  // namespace velt
