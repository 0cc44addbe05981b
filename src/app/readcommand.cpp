#include "app/readcommand.h"

#include "app/headless.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devicedata/connections.h"
#include "devicedata/datamanager.h"
#include "device/communicatorthread.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "ftp/ftpthread.h"
#include "platform/secrets.h"
#include "platform/system.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

const logmodule log_{"main"};

constexpr char passwordvariable[] = "VELTCONNECT_PASSWORD";
constexpr uint32_t pollms = 50;
constexpr uint32_t threadwaitms = 12000;

const char usage[] =
    "usage: veltconnect read usb [--datadir DIR] [--timeout S]\n"
    "       veltconnect read tcp HOST[:PORT] USER [--datadir DIR] [--timeout S]\n"
    "The TCP password is read from VELTCONNECT_PASSWORD or, when unset, from standard input.\n";

struct readoptions {
    bool tcp = false;
    std::string host, user;
    std::string datadir;
    int timeoutseconds = readdefaulttimeoutseconds;
    std::string error;
};

readoptions parse(int argc, char** argv) {
    readoptions o;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--datadir" || a == "--timeout") {
            if (i + 1 >= argc) {
                o.error = a + " needs a value";
                return o;
            }
            const std::string v = argv[++i];
            if (a == "--datadir") {
                o.datadir = v;
            } else {
                o.timeoutseconds = std::atoi(v.c_str());
                if (o.timeoutseconds <= 0) o.error = "--timeout needs a number of seconds above 0";
            }
        } else if (a.rfind("--", 0) == 0) {
            o.error = "unknown option " + a;
            return o;
        } else {
            words.push_back(a);
        }
    }
    if (!o.error.empty()) return o;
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

// A status message as plain text: tags dropped, entities resolved and, for a text that was
// not translated, the translation marks dropped.
std::string plaintext(const std::string& html, bool stripmarks) {
    std::string out;
    bool intag = false;
    for (char c : html) {
        if (c == '<') intag = true;
        else if (c == '>') intag = false;
        else if (!intag) out.push_back(c);
    }
    static const std::pair<const char*, const char*> entities[] = {
        {"&nbsp;", " "}, {"&#160;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
        {"&auml;", "ä"}, {"&ouml;", "ö"}, {"&uuml;", "ü"}, {"&Auml;", "Ä"}, {"&Ouml;", "Ö"},
        {"&Uuml;", "Ü"}, {"&szlig;", "ß"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) str_replace(out, from, to);
    if (stripmarks) str_replace(out, "|", "");
    return out;
}

// Prints the messages that were not printed yet (each carries its time, so repeats are new),
// in English.
class messageprinter {
public:
    messageprinter() : english_(translations().languageindex("en")) {}

    void print() {
        if (!statusmessages().takechanged()) return;
        const auto lines = statusmessages().lines();
        for (const std::string& l : lines) {
            if (printed_.count(l)) continue;
            printed_.insert(l);
            if (endsftpread(l)) ftpended_ = true;
            std::string text = l;
            if (english_ >= 0) translations().translateline(text, english_);
            std::printf("%s\n", plaintext(text, english_ < 0).c_str());
        }
        std::fflush(stdout);
    }

    // A message said that the FTP synchronisation after a TCP read has ended or failed.
    bool ftpended() const { return ftpended_; }

private:
    int english_;
    std::set<std::string> printed_;
    bool ftpended_ = false;
};

void stopprocess() {
    running = false;
    workers::communicator().queue().wakeall();
    workers::datamanager().queue().wakeall();
    workers::ftp().queue().wakeall();
    threadexit();
    if (!waitallthreads(threadwaitms)) log_("read: could not terminate all threads");
}

}  // namespace

int readcommand(int argc, char** argv, void (*installparts)()) {
    const readoptions o = parse(argc, argv);
    if (!o.error.empty()) {
        std::fprintf(stderr, "veltconnect read: %s\n%s", o.error.c_str(), usage);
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

    startheadless(o.datadir);
    if (installparts) installparts();
    if (!workers::startall()) {
        std::fprintf(stderr, "veltconnect read: could not start the worker threads\n");
        stopprocess();
        return 1;
    }

    communicator& link = devicelink();
    datamanagerflags& data = datamanagerstate();
    link.connectok = false;
    link.connectfailed = false;
    data.newdata = false;
    if (o.tcp)
        workers::communicator().post("connect", {"tcp", o.host, o.user, pass});
    else
        workers::communicator().post("connect", {"usb"});

    messageprinter printer;
    const uint64_t deadline = msnow64() + static_cast<uint64_t>(o.timeoutseconds) * 1000;
    int result = -1;
    std::string failure;
    while (running && result < 0) {
        printer.print();
        if (link.connectfailed) {
            result = 1;
            failure = "the device read failed";
        } else if (link.connectok && data.newdata) {
            // The data manager has merged the read (it sets newdata after saving).
            result = 0;
        } else if (msnow64() > deadline) {
            result = 1;
            failure = "no answer within " + std::to_string(o.timeoutseconds) + " s";
        } else {
            platform::sleepms(pollms);
        }
    }
    if (result < 0) {
        result = 1;
        failure = "stopped";
    }
    if (result == 0 && o.tcp) {
        // After a TCP read the FTP thread fetches the device's log files; the read is complete
        // once they are merged (or the synchronisation failed).
        while (running && !printer.ftpended() && msnow64() <= deadline) {
            printer.print();
            platform::sleepms(pollms);
        }
        if (!printer.ftpended()) std::fprintf(stderr, "veltconnect read: the FTP synchronisation did not end\n");
    }
    if (result == 0) {
        // Let the data manager finish what the read posted behind it before stopping.
        workers::datamanager().call("getdatalist");
        workers::communicator().call("disconnect");
    }
    printer.print();
    if (result == 0)
        std::printf("read %s \"%s\" into %s\n", currentdeviceserial().c_str(), currentdevicename().c_str(),
                    currentdevicefolder().c_str());
    else
        std::fprintf(stderr, "veltconnect read: %s\n", failure.c_str());
    stopprocess();
    return result;
}

}  // namespace velt
