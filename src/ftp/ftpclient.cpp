#include "ftp/ftpclient.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/globals.h"
#include "foundation/outcomes.h"
#include "foundation/log.h"
#include "ftp/ftpreply.h"

namespace velt {

namespace {

const logmodule log_{"ftpc"};

constexpr int pollintervalms = 10;
constexpr int ignoredatconnect[] = {502, 530};

uint64_t nowms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Waits for bytes on the connection for at most one poll interval.
void pause(tcpclient& connection) { connection.wait(pollintervalms); }

bool hasctl(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

ftpclient::ftpclient() { aborted = [] { return !running; }; }

const char* ftpclient::limitname(limit l) {
    switch (l) {
    case limit::none: return "no";
    case limit::listing: return "listing";
    case limit::configfile: return "configuration file";
    case limit::logfile: return "log file";
    }
    return "no";
}

// Closing is enough here: a QUIT could wait for a server that no longer answers.
ftpclient::~ftpclient() = default;

void ftpclient::reset() {
    // quit() acts only while loggedin is set and needs the control connection, so it runs before
    // both are cleared.
    if (loggedin) quit();
    control.reset();
    data.reset();
    ignoredreplies = {};
    lasterror = none;
    loggedin = false;
    dataopen = false;
}

// Returns the code of the next reply that counts, or 0 when none came. For "230-Hello" followed by
// "230 Ready", the first line goes to *out and sets multiline to 230, and the second returns 230.
// If the closing line does not come, the code of the opening line is still returned.
int ftpclient::readreply(uint32_t timeoutms, std::string* out) {
    const uint64_t deadline = nowms() + timeoutms;
    std::string line;
    int multiline = 0;  // code of a multi-line reply whose closing line is still to come
    for (;;) {
        control.poll();
        // Lines already received are used up before the connection state is looked at, so a reply
        // sent just before the server closes still counts.
        while (control.getline(line, replymaxline + 1)) {
            int code = replycode(line);
            if (multiline) {
                // A multi-line reply ends with the line "<code> ..."; what comes between is text.
                if (code == multiline && (line.size() == 3 || line[3] != '-')) return multiline;
                continue;
            }
            if (code == 0 ||
                std::find(ignoredreplies.begin(), ignoredreplies.end(), code) != ignoredreplies.end())
                continue;
            if (out) *out = line;
            if (line.size() > 3 && line[3] == '-') {
                multiline = code;
                continue;
            }
            return code;
        }
        if (!control.connected) return multiline;
        // A stopping program or a cancelled read does not wait out a slow server.
        if (aborted()) return multiline;
        if (nowms() >= deadline) break;
        pause(control);
    }
    if (multiline) return multiline;
    log_("timeout waiting for answer");
    return 0;
}

bool ftpclient::command(std::string_view text) {
    // A name with a line end in it would smuggle a second command onto the control connection.
    if (hasctl(text)) {
        log_("error command with line end refused");
        return false;
    }
    // Whatever is still queued belongs to an earlier command that failed; it must not be taken as
    // the answer to this one.
    control.poll();
    std::string stale;
    while (control.getline(stale, replymaxline + 1)) log_("skipped %s", stale.c_str());
    return control.sendline(text, true);
}

bool ftpclient::connect(std::string_view host, std::string_view user, std::string_view password) {
    if (loggedin) quit();
    lasterror = none;
    const std::string hosttext(host);
    log_("connect to %s", hosttext.c_str());
    ignoredreplies = {};
    std::copy(std::begin(ignoredatconnect), std::end(ignoredatconnect), ignoredreplies.begin());
    const uint64_t start = nowms();

    if (!control.connect(hosttext, port, false, false)) {
        log_("error connecting to %s", hosttext.c_str());
        lasterror = connectfailed;
        return false;
    }
    if (readreply(greetingtimeoutms) != 220) log_("no answer");

    struct step {
        std::string text;
        int ok1, ok2;
        const char* failure;
        error code;
    };
    const step steps[] = {
        {"USER " + std::string(user), 200, 331, "error username", userrefused},
        {"PASS " + std::string(password), 230, 200, "error password", passwordrefused},
        {"TYPE I", 200, 200, "error binary mode", binaryrefused},
    };
    // The first step that fails ends the login. A command that could not be sent and a reply that
    // did not come both give 0, which no step accepts.
    for (const step& s : steps) {
        int reply = command(s.text) ? readreply(replytimeout) : 0;
        if (reply != s.ok1 && reply != s.ok2) {
            log_("%s", s.failure);
            // Closed here because quit() does nothing while loggedin is false.
            control.disconnect();
            lasterror = s.code;
            return false;
        }
    }
    loggedin = true;
    log_("connected to %s %ums", hosttext.c_str(), unsigned(nowms() - start));
    return true;
}

bool ftpclient::opendata() {
    std::string line;
    int reply = 0;
    // Ten attempts of at most 5 seconds each bound the wait for a 227 at about 50 seconds. After
    // success, line holds the 227 reply: "(192,168,1,20,19,137)" in it gives port 19 * 256 + 137 =
    // 5001.
    for (int attempt = 0; attempt < pasvattempts && reply != 227; ++attempt) {
        if (!command("PASV")) break;
        reply = readreply(pasvtimeoutms, &line);
    }
    if (reply != 227) {
        log_("error entering passive mode");
        return false;
    }
    pasvresult pasv = parsepasv(line);
    if (pasv.outcome == pasvresult::status::noparenthesis) {
        log_("error getting data channel");
        return false;
    }
    if (pasv.outcome != pasvresult::status::ok) {
        log_("error getting data channel %s", pasv.from.c_str());
        return false;
    }
    // The data connection goes to the host we are talking to: a reply naming another machine is
    // not followed (it may be a private address behind port forwarding, or a bounce).
    const std::string address = control.ip.empty() ? pasv.ip : control.ip;
    if (address != pasv.ip) log_("data channel %s:%u at %s", pasv.ip.c_str(), unsigned(pasv.port), address.c_str());
    if (!data.connect(address, pasv.port, true, false)) {
        log_("error opening data channel");
        return false;
    }
    data.binarymode = true;  // a listing's lines are cut by its reader
    data.startcollecting();
    dataopen = true;
    return true;
}

// Called between opendata() and the transfer command. The reply is read but not judged: the
// transfer command goes out in any case, and its own reply decides.
void ftpclient::changedirectory(const char* directory) {
    if (command(std::string("CWD ") + directory)) readreply(cwdtimeoutms);
}

// Collects until the server closes the data connection. idlems bounds the silence, not the whole
// transfer, because each growth of the buffer moves the deadline: with 20000, a file may take
// minutes as long as no gap lasts 20 seconds.
ftpclient::receiveend ftpclient::receive(uint32_t idlems, size_t maxbytes) {
    // One byte past the bound tells a longer transfer from one of exactly that size.
    data.completebuf().setlimit(maxbytes + 1);
    uint64_t deadline = nowms() + idlems;
    size_t seen = data.completebuf().size();
    for (;;) {
        data.poll();
        size_t size = data.completebuf().size();
        // Tested before the connection state: with maxbytes 20000, a transfer of 20001 bytes is
        // too large even if the server has already closed, while one of exactly 20000 ends as
        // closed.
        if (size > maxbytes) return receiveend::toolarge;
        if (size != seen) {
            seen = size;
            deadline = nowms() + idlems;
        }
        if (!data.connected) return receiveend::closed;
        if (aborted()) return receiveend::aborted;
        if (nowms() >= deadline) return receiveend::idle;
        pause(data);
    }
}

std::optional<std::string> ftpclient::list(uint32_t idlems, const char* directory, size_t maxbytes) {
    log_("ls");
    lastlimit = limit::none;
    if (!opendata()) return std::nullopt;
    if (directory) changedirectory(directory);
    int reply = command("LIST") ? readreply(replytimeout) : 0;
    // A server whose data connection is already open answers 125 instead of 150.
    if (reply != 150 && reply != 125) {
        log_("error list command");
        return std::nullopt;
    }
    receiveend end = receive(idlems, maxbytes);
    if (end == receiveend::idle || end == receiveend::aborted) {
        log_("error getting file list");
        data.disconnect();
        return std::nullopt;
    }
    std::string listing = data.completebuf().take();
    outcomes().report(outcome::ftpbytes, listing.size());
    if (end == receiveend::toolarge) {
        // Keep whole lines only: a cut line would read as a file of the wrong size.
        size_t keep = maxbytes ? listing.rfind('\n', maxbytes - 1) : std::string::npos;
        // With maxbytes 10 and "abc\ndef\nghi" collected, the search starts at index 9 and finds
        // the line end at 7, so 8 bytes stay. A bound of 0, or no line end within the bound, gives
        // an empty listing, which still counts as a result.
        listing.resize(keep == std::string::npos ? 0 : keep + 1);
        lastlimit = limit::listing;
        log_("listing limit of %zu bytes reached: cut at %d bytes", maxbytes, int(listing.size()));
        data.disconnect();
        // The transfer was broken off from this side, so the closing reply may be an error. It is
        // read only to take it off the control connection.
        readreply(replytimeout);
        return listing;
    }
    // A closed data connection does not prove that everything arrived, since it also closes when
    // the server breaks off. Only 226 confirms the listing; a timeout gives 0 and fails too.
    reply = readreply(replytimeout);
    if (reply != 226) {
        log_("error return code %d", reply);
        return std::nullopt;
    }
    log_("ls ok, size=%d", int(listing.size()));
    return listing;
}

std::optional<std::string> ftpclient::retrieve(std::string_view name, uint32_t idlems, const char* directory,
                                               size_t maxbytes, limit kind) {
    const std::string file(name);
    log_("get %s", file.c_str());
    // Cleared before the first step that can fail: ftpsync gives up on a file when this is set, so
    // a value left from an earlier transfer would stop its retries.
    lastlimit = limit::none;
    const uint64_t start = nowms();
    if (!opendata()) return std::nullopt;
    if (directory) changedirectory(directory);
    int reply = command("RETR " + file) ? readreply(replytimeout) : 0;
    if (reply != 150 && reply != 125) {
        log_("error retr command");
        return std::nullopt;
    }
    receiveend end = receive(idlems, maxbytes);
    if (end != receiveend::closed) {
        if (end == receiveend::toolarge) {
            lastlimit = kind;
            log_("error file %s larger than %zu bytes: %s limit reached", file.c_str(), maxbytes, limitname(kind));
        } else {
            log_("error getting file %s", file.c_str());
        }
        data.disconnect();
        return std::nullopt;
    }
    reply = readreply(replytimeout);
    if (reply != 226) {
        log_("error return code %d", reply);
        return std::nullopt;
    }
    std::string bytes = data.completebuf().take();
    outcomes().report(outcome::ftpbytes, bytes.size());
    log_("get %s ok, size=%d %ums", file.c_str(), int(bytes.size()), unsigned(nowms() - start));
    return bytes;
}

bool ftpclient::store(const std::string& localpath, std::string_view remotename, const char* directory) {
    std::ifstream in(localpath, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    if (!opendata()) return false;
    if (directory) changedirectory(directory);
    int reply = command("STOR " + std::string(remotename)) ? readreply(replytimeout) : 0;
    if (reply != 150 && reply != 125) {
        log_("error stor command");
        return false;
    }
    bool sent = bytes.empty() || data.send(bytes, true);
    // The server knows the end of the file by the closing of the data connection, so this must
    // come before the wait for 226. For an empty file the closing is all there is to send.
    data.disconnect();
    dataopen = false;
    if (readreply(replytimeout) != 226) log_("error sending");
    return sent;
}

void ftpclient::quit() {
    if (!loggedin) return;
    data.disconnect();
    dataopen = false;
    // A missing or different answer is only logged; the control connection is closed and the login
    // state cleared in any case.
    if (!command("QUIT") || readreply(replytimeout) != 221) log_("error logging out");
    control.disconnect();
    loggedin = false;
    log_("disconnected");
}

}  // namespace velt
