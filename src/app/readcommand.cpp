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

#include "app/assembly.h"
#include "collector/collector.h"
#include "collector/devicelock.h"
#include "device/communicatorthread.h"
#include "devicedata/connections.h"
#include "dataout/pgsink.h"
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
// How often the messages are printed while the read waits for an answer.
constexpr uint32_t printms = 100;

// The exit codes of a TCP connect that failed for a known reason, and of a device another reader
// has (its lock is held).
constexpr int exitunreachable = 3, exitrejected = 4, exitnotsampler = 5;
constexpr int exitbusy = collector::readexitbusy;
constexpr long maxclockdeviation = 366L * 86400;

struct readoptions {
    bool tcp = false;
    std::string host, user;
    int timeoutseconds = readdefaulttimeoutseconds;
    bool resultline = false;
    std::optional<long> setclockover;  // seconds
};

// The words of the line: usb, or tcp HOST USER.
std::optional<readoptions> readwords(const parsedline& line, std::string& error) {
    readoptions o;
    o.timeoutseconds = static_cast<int>(line.number("--timeout"));
    o.resultline = line.given("--result-line");
    if (line.given("--set-clock-over")) o.setclockover = line.number("--set-clock-over");
    const std::vector<std::string>& words = line.words;
    if (words.size() == 1 && words[0] == "usb") return o;
    if (words.size() == 3 && words[0] == "tcp" && !words[1].empty()) {
        o.tcp = true;
        o.host = words[1];
        o.user = words[2];
        return o;
    }
    error = words.empty() ? "read what? usb or tcp" : "bad arguments";
    return std::nullopt;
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

// Waits until the ticket is answered, the time is up or the program stops, printing the
// messages meanwhile; the answer, if one came.
template <typename R>
std::optional<R> waitfor(messageprinter& printer, const deadline& time, const ticket<R>& t) {
    for (;;) {
        printer.print();
        if (t.ready() || !running || time.leftms() == 0) return t.get();
        t.wait(std::min(printms, time.leftms()));
    }
}

// With a database set up, the device's new records go there once the read is complete. A
// database that is away fails nothing: the records wait in the folder for the next send.
void sendtodatabase(const std::string& folder, const std::string& address) {
    const auto config = configureddatabase();
    if (!config || folder.empty()) return;
    pgsinksession session(*config);
    sendoptions o;
    o.keepgoing = [] { return bool(running); };
    o.address = address;
    const sendresult r = session.sendfolder(folder, o);
    if (r.ok)
        std::printf("sent %llu records to the database (%llu new there)\n",
                    static_cast<unsigned long long>(r.events + r.bottlesets + r.progstarts),
                    static_cast<unsigned long long>(r.newrows));
    else
        std::fprintf(stderr, "veltconnect read: the database was not reached (%s): %llu records wait in the device folder\n",
                     r.error.c_str(), static_cast<unsigned long long>(r.pending));
    std::fflush(stdout);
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

const commandsyntax& readsyntax() {
    static const std::string timeoutmax = std::to_string(maxtimeoutseconds);
    static const std::string timeoutdefault = std::to_string(readdefaulttimeoutseconds);
    static const commandsyntax syntax = {
        .name = "read",
        .summary = "read one sampler (usb or tcp) into its device folder",
        .usage = "usage: veltconnect read usb [--timeout S] [--datadir DIR]\n"
                 "       veltconnect read tcp HOST[:PORT] USER [--timeout S] [--datadir DIR]\n",
        .about = "Reads one sampler (over USB, or over the network with its FTP files) into its folder\n"
                 "in the data folder and prints the messages of the read.\n"
                 "The TCP password is read from VELTCONNECT_PASSWORD or, when unset, from standard input.\n"
                 "With a database set up (the setting dbconnection) the device's new records go there after\n"
                 "the read; a database not reached fails nothing, the records wait in the device folder.\n",
        .options = {{.name = "--timeout",
                     .kind = optionkind::number,
                     .value = "S",
                     .help = "give up after S seconds; the read, the FTP synchronisation and the final steps all count",
                     .fallback = timeoutdefault,
                     .what = "a number of seconds",
                     .min = 1,
                     .max = maxtimeoutseconds},
                    {.name = "--set-clock-over",
                     .kind = optionkind::number,
                     .value = "S",
                     .help = "after the read, set the device clock to the PC's when the two differ by more than S "
                             "seconds",
                     .what = "a number of seconds",
                     .min = 0,
                     .max = maxclockdeviation},
                    {.name = "--result-line",
                     .kind = optionkind::flag,
                     .help = "end with one line for programs: \"result exit=N events=N bytes=N clockdiff=S "
                             "clockset=0|1 serial=SERIAL\" (new events, bytes from the device, its clock minus "
                             "the PC's; empty when unknown)"}},
        .notes = "Exit codes: 0 read and saved; 1 the read, the device folder, a write or the FTP\n"
                 "synchronisation failed, or the time ran out; 2 bad command line or no password;\n"
                 "over TCP: 3 no connection at the address (unknown name, refused or no answer),\n"
                 "4 the login was not accepted (wrong user or password), 5 what answered is not a sampler;\n"
                 "6 the device is being read elsewhere (a page of the program, a collection or another read).\n",
    };
    return syntax;
}

int readcommand(const programoptions& options, const parsedline& line) {
    std::string error;
    const std::optional<readoptions> words = readwords(line, error);
    if (!words) return commandlineerror(readsyntax(), error);
    const readoptions& o = *words;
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
    if (!startup::startparts(app::startedparts(app::runfor::read))) {
        std::fprintf(stderr, "veltconnect read: could not start the worker threads\n");
        return startup::endprocess(1);
    }

    // Only to name a write fault behind a failure (and to count the new events): how the read
    // ended comes from its tickets.
    const outcomecounts before = outcomes().now();
    bool clockset = false;
    auto finish = [&](int code, const std::string& failure) {
        if (failure.empty())
            std::printf("read %s \"%s\" into %s\n", currentdeviceserial().c_str(), currentdevicename().c_str(),
                        currentdevicefolder().c_str());
        else
            std::fprintf(stderr, "veltconnect read: %s\n", failure.c_str());
        if (o.resultline) {
            const communicator::identity link = devicelink().linkinfo();
            const std::string serial = link.serial.empty() ? currentdeviceserial() : link.serial;
            // The bytes from the device: its console's and those of its FTP files.
            const outcomecounts after = outcomes().now();
            std::printf("result exit=%d events=%llu bytes=%llu clockdiff=%s clockset=%d serial=%s\n", code,
                        static_cast<unsigned long long>(after.since(before, outcome::newevents)),
                        static_cast<unsigned long long>(link.readbytes + after.since(before, outcome::ftpbytes)),
                        link.clockdifference ? std::to_string(*link.clockdifference).c_str() : "",
                        clockset ? 1 : 0, encodeconnectionfield(serial).c_str());
        }
        std::fflush(stdout);
        return startup::endprocess(code);
    };
    // The device a known connection leads to is claimed before the connect, so that a device
    // another reader has is not even logged into; a new one is claimed once its serial is read.
    if (o.tcp) {
        for (const connectionrecord& r : connections().records()) {
            if (r.url != o.host || r.serial.empty()) continue;
            if (!collector::claimlinkdevice(appdatadir(), r.serial))
                return finish(exitbusy, "the device " + r.serial + " is being read elsewhere (a page of the "
                                        "program, a collection or another read)");
        }
    }
    const ticket<cmd::connectresult> connect =
        o.tcp ? workers::communicator().post(cmd::connect {cmd::connect::via::tcp, o.host, o.user, pass})
              : workers::communicator().post(cmd::connect {});

    // The read, then its merge into the device folder, then, after a TCP read, the FTP thread's
    // fetch of the device's log files: the read is complete once they are merged and saved.
    messageprinter printer;
    const std::string timeout = std::to_string(o.timeoutseconds) + " s";
    auto unanswered = [&](const char* what) { return running ? what + timeout : std::string("stopped"); };
    std::string failure;
    int failurecode = 1;
    const std::optional<cmd::connectresult> read = waitfor(printer, time, connect);
    std::optional<bool> merged, synced;
    if (!read)
        failure = unanswered("no answer within ");
    else if (!read->ok && read->problem == connectproblem::unreachable) {
        failure = "no connection to " + o.host + " (unknown name, refused or no answer)";
        failurecode = exitunreachable;
    } else if (!read->ok && read->problem == connectproblem::rejected) {
        failure = "the login as " + o.user + " was not accepted (wrong user or password)";
        failurecode = exitrejected;
    } else if (!read->ok && read->problem == connectproblem::notsampler) {
        failure = "what answers at " + o.host + " is not a sampler";
        failurecode = exitnotsampler;
    } else if (!read->ok && read->problem == connectproblem::busy) {
        failure = "the device " + devicelink().linkinfo().serial +
                  " is being read elsewhere (a page of the program, a collection or another read)";
        failurecode = exitbusy;
    } else if (!read->ok)
        failure = "the device read failed";
    else if (!(merged = waitfor(printer, time, read->merge)))
        failure = unanswered("no answer within ");
    else if (!*merged)
        failure = currentdevicefolder().empty() ? "the device folder could not be opened" : "the data could not be saved";
    else if (o.tcp && !(synced = waitfor(printer, time, read->sync)))
        failure = unanswered("the FTP synchronisation did not end within ");
    else if (o.tcp && !*synced)
        failure = "the FTP synchronisation failed";
    if (failure.empty()) {
        // What the read posted behind it (the last messages) is done once a command posted after
        // it is answered.
        const bool flushed = workers::datamanager().post(cmd::getdatalist {}).wait(time.leftms()).has_value();
        const auto clock = devicelink().linkinfo().clockdifference;
        if (o.setclockover && clock && std::llabs(*clock) > *o.setclockover) {
            // Through the device's own clock command, as the clock settings page sets it.
            const auto set = waitfor(printer, time, workers::communicator().post(cmd::setpctime {}));
            clockset = set.value_or(false);
            if (!clockset) std::fprintf(stderr, "veltconnect read: the device clock could not be set\n");
        }
        workers::communicator().call(cmd::disconnect {}, time.leftms());
        if (!flushed) failure = "the data manager did not finish within " + timeout;
    }
    printer.print();
    if (failure.empty()) sendtodatabase(currentdevicefolder(), o.tcp ? o.host : std::string());
    if (!failure.empty()) failure += commandlinefault(before, outcomes().now());
    return finish(failure.empty() ? 0 : failurecode, failure);
}

}  // namespace velt
