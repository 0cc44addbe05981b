/*
 * Works through one FTP read of a device in steps on the FTP worker thread. A posted cmd::ftpread
 * logs in and sets the first step; periodic() then does one step per call, from the configuration
 * files through the directory to single listing lines, until finish() logs out and gives the
 * answer. Each read remembers a count of cancels, and both client_ and sync_ ask cancelled(), so a
 * cancel also ends a transfer under way.
 */
#include "ftp/ftpthread.h"

#include "foundation/statusmessages.h"
#include "foundation/log.h"
#include "devicedata/devicefolder.h"
#include "foundation/globals.h"
#include "foundation/hostport.h"
#include "foundation/outcomes.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "foundation/workers.h"
#include "ftp/ftpenv.h"

namespace velt {

namespace {

const logmodule log_{"ftp "};

constexpr std::string_view directoryerror = "|Fehler FTP lesen: Verzeichnis|";

}  // namespace

uint16_t ftpport() {
    const std::string text = settings::gettext("ftpport").value_or("");
    long port = 0;
    for (char c : text) {
        // The check of port comes before the next digit is added, so a long number cannot
        // overflow. "70000" passes the loop and falls to the range check below; an empty setting
        // stays 0 and gives the default as well.
        if (c < '0' || c > '9' || port > 65535) return ftpclient::defaultport;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? uint16_t(port) : ftpclient::defaultport;
}

// sync_ keeps references to client_ and device_, so the device that read() assigns later reaches
// it without further steps.
ftpworker::ftpworker() : sync_(client_, device_) {
    client_.aborted = [this] { return cancelled(); };
    sync_.stopped = [this] { return cancelled(); };
}

bool ftpworker::cancelled() const { return !running || generation_ != ftpenv::cancels(); }

void ftpworker::finish(bool merged) {
    endsession();
    step_ = step::idle;
    ended(merged);
}

void ftpworker::ended(bool merged) {
    outcomes().report(merged ? outcome::syncmerged : outcome::syncfailed);
    answer_.give(merged);
}

// done stays out of answer_ until the read has begun, because starting it may first finish the
// read before, and that one is answered through answer_.
void ftpworker::read(const cmd::ftpread& c, answer<bool> done) {
    // Without the count of cancels (a read posted by hand) it starts as of now.
    read(ftpdevice {c.host, c.user, c.password, c.serial}, c.cancels.value_or(ftpenv::cancels()));
    if (step_ == step::idle) done.give(false);  // ended before it began (reported by read)
    else answer_ = std::move(done);
}

bool ftpworker::login(ftpclient& client) {
    client.port = ftpport();
    return client.connect(device_.host, device_.user, device_.password);
}

void ftpworker::read(const ftpdevice& device, uint64_t generation) {
    if (loggedin_ || step_ != step::idle) finish(false);  // a new read ends the one before
    device_ = device;
    // Only the host is kept from a "host:port" text; the FTP port comes from ftpport() at each
    // login.
    device_.host = parsehostport(device.host, ftpclient::defaultport).host;
    generation_ = generation;
    failures_ = 0;
    if (cancelled()) {
        log_("read cancelled before it started");
        ended(false);
        return;
    }
    // The device folder is named after the serial, so without a usable one the files would have no
    // place.
    if (serialforfolder(device_.serial).empty()) {
        log_("read refused: no serial");
        statusmessages().add("%s", ftpconnectionerror.data());
        ended(false);
        return;
    }
    if (!login(client_)) {
        statusmessages().add("%s", ftpconnectionerror.data());
        ended(false);
        return;
    }
    loggedin_ = true;
    step_ = step::start;
}

// Sends to the device of the latest read; before the first read the host is empty and the sending
// fails.
bool ftpworker::sendfile(std::string_view path) {
    size_t slash = path.rfind('/');
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::string shown = htmlescape(name);
    // A session of its own, so that a read in progress keeps its login and directory.
    ftpclient sender;
    // Only the end of the program stops a sending; a cancel is meant for reads.
    sender.aborted = [] { return !running; };
    bool sent = !device_.host.empty() && !name.empty() && login(sender) && sender.store(std::string(path), name, "/");
    sender.quit();
    if (sent)
        statusmessages().add("|gesendet|: %s", shown.c_str());
    else
        statusmessages().add("|Fehler|: %s", shown.c_str());
    return sent;
}

void ftpworker::endsession() {
    client_.quit();
    loggedin_ = false;
    listinglines_ = {};
    listing_.clear();
}

bool ftpworker::periodic() {
    const bool active = loggedin_ || step_ != step::idle;
    // Checked before each step, so a cancel that came between two calls ends the read before more
    // is fetched.
    if (active && cancelled()) {
        log_("read cancelled");
        finish(false);
        return true;
    }
    switch (step_) {
    case step::idle:
        return false;
    case step::start:
        step_ = step::ipconfig;
        break;
    case step::ipconfig:
        sync_.fetchconfigfile(ftpsync::ipconfig);
        step_ = step::mailconfig;
        break;
    case step::mailconfig:
        sync_.fetchconfigfile(ftpsync::mailconfig);
        step_ = step::configdone;
        break;
    case step::configdone:
        step_ = step::directory;
        break;
    case step::directory:
        readdirectory();
        break;
    case step::listing:
        nextlisting();
        break;
    }
    return true;
}

void ftpworker::readdirectory() {
    for (int attempt = 0; attempt < directoryattempts && !cancelled(); ++attempt) {
        std::optional<std::string> listing = client_.loggedin ? client_.list(sync_.idlems, "LOG") : std::nullopt;
        if (listing) {
            log_("got directory");
            listing_ = std::move(*listing);
            listinglines_ = textlines(listing_);
            for (std::string_view line : listinglines_)
                log_("%.*s", int(std::min(line.size(), maxlinelength)), line.data());
            statusmessages().add("|FTP-Verbindung ok|");
            // Posted before the first listing line is handled, so it is queued ahead of the
            // entries the log files bring.
            workers::datamanager().post(cmd::resetnewentries {});
            step_ = step::listing;
            return;
        }
        // Each new try at the listing gets a fresh session. If no login succeeds, loggedin is
        // false and the next round skips the listing and goes straight to logging in.
        for (int c = 0; c < connectattempts && !cancelled(); ++c) {
            client_.quit();
            if (login(client_)) break;
        }
    }
    if (!cancelled()) statusmessages().add("%s", directoryerror.data());
    finish(false);
}

// Handles one line per call. Lines that do not parse or name no log file are passed over without
// counting as failures; a failed log file does not stop the rest, but makes the whole read end as
// false.
void ftpworker::nextlisting() {
    std::string_view line;
    if (!listinglines_.next(line)) {
        workers::datamanager().post(cmd::lognewftpentries {});
        finish(failures_ == 0);
        return;
    }
    std::optional<listingentry> entry = parselistingline(line.substr(0, maxlinelength));
    if (entry && islogfilename(entry->name) && sync_.checklogfile(*entry) == ftpsync::fileresult::failed) ++failures_;
}

void cancelftpread() { ftpenv::requestcancel(); }

// The count is taken at posting: a read posted at 7 and cancelled while queued finds 8 when it
// starts, and ends.
ticket<bool> postftpread(const ftpdevice& device) {
    return workers::ftp().post(
        cmd::ftpread {device.host, device.user, device.password, device.serial, ftpenv::cancels()});
}

void registerftpthread() {
    // The thread's state lives as long as the program.
    static ftpworker worker;
    ftpworkerthread& thread = workers::ftp();
    // The answer is moved into the worker because the read outlasts this handler and is finished
    // from periodic().
    thread.handle<cmd::ftpread>([](cmd::ftpread& c, answer<bool>& a) { worker.read(c, std::move(a)); });
    thread.handle<cmd::sendfile>([](cmd::sendfile& c) { return worker.sendfile(c.path); });
    thread.handle<cmd::resetwebserver>(
        [](cmd::resetwebserver&) { workers::communicator().post(cmd::resetwebserver {}); });
    thread.setperiodic([] { return worker.periodic(); });
}

}  // namespace velt
