#include "collector/collector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "collector/devicelock.h"
#include "collector/slots.h"
#include "devicedata/connections.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/textlines.h"
#include "foundation/threads.h"
#include "platform/childprocess.h"
#include "platform/folderlock.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace velt::collector {

namespace {

const logmodule log_ {"coll"};

// How much of a child's output is kept (its last words): a chatty or hostile child cannot grow
// the collector's memory.
constexpr size_t keptoutputbytes = 16384;
constexpr size_t readbytes = 65536;
constexpr uint64_t pipegracems = 2000;
constexpr uint32_t joinwaitms = 5000;   // the scheduler thread's end after its loop
// The records read back at start: the longest interval and a day.
constexpr int64_t restorems = int64_t(maxintervalseconds + 86400) * 1000;
constexpr char resultprefix[] = "result ";
constexpr char readprefix[] = "veltconnect read: ";
// Read's exit code for a login that was not accepted.
constexpr int readexitrejected = 4;

int64_t unixms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint32_t setting(const char* name, uint32_t fallback, uint32_t low, uint32_t high) {
    const auto v = settings::getnumber(name);
    return v && *v >= int32_t(low) && uint32_t(*v) <= high ? uint32_t(*v) : fallback;
}

void keeptail(std::string& kept, const std::string& more) {
    kept += more;
    if (kept.size() > keptoutputbytes) kept.erase(0, kept.size() - keptoutputbytes);
}

// The value of "key=" in a result line's words (the serial, last, runs to the line's end).
std::optional<std::string> resultfield(const std::string& line, const std::string& key) {
    const std::string tag = " " + key + "=";
    const size_t at = (" " + line).find(tag);
    if (at == std::string::npos) return std::nullopt;
    const size_t from = at + tag.size() - 1;
    if (key == "serial") return line.substr(from);
    const size_t end = line.find(' ', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::optional<int64_t> resultnumber(const std::string& line, const std::string& key) {
    const auto f = resultfield(line, key);
    if (!f || f->empty() || f->size() > 20) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(f->c_str(), &end, 10);
    if (*end) return std::nullopt;
    return v;
}

void earliest(std::optional<std::time_t>& t, std::time_t candidate) {
    if (!t || candidate < *t) t = candidate;
}

// An address or user beginning with '-' would reach `read` as an option.
bool optionlike(const std::string& word) { return !word.empty() && word[0] == '-'; }

}  // namespace

collectsettings collectsettings::fromsettings() {
    collectsettings s;
    s.concurrency = setting("collectconcurrency", defaultconcurrency, 1, maxconcurrency);
    s.deadlineseconds = setting("collectdeadline", defaultdeadlineseconds, 1, 86400);
    s.clockdeviationseconds = setting("clockdeviation", defaultclockdeviationseconds, 0, 86400 * 366);
    s.setclock = setting("setclock", 0, 0, 1) == 1;
    return s;
}

struct collector::impl {
    // A collection that runs: its child and what it said so far. The scheduler's thread (or
    // runonce's caller) alone touches these.
    struct run {
        std::string address;
        attempt rec;
        bool regular = false;
        bool failing = false;         // of a device whose last attempt failed
        platform::childprocess child;
        std::string out, err;
        uint64_t deadline = 0;        // program ms
        uint64_t termsent = 0;        // program ms; 0: not yet
        bool bydeadline = false;      // the collector stopped it at its deadline
        bool byshutdown = false;
        uint32_t deadlineseconds = 0;
        uint64_t endedat = 0;         // program ms the child itself was seen ended
    };

    // What the collector knows of one connection. Guarded by m.
    struct entry {
        roundstate round;
        uint32_t consecutivefailures = 0;
        std::optional<attempt> last, lastsuccess;
        bool now = false;  // collect now, as if due
        std::time_t askedat = 0;  // when "now" was asked for
        bool running = false;
    };

    config cfg;
    attemptstore store;
    mutable std::mutex m;
    std::condition_variable wake;          // the thread's end, for stop()
    schedulebook book;                     // guarded by m
    std::map<std::string, entry> entries;  // guarded by m; by address
    collectsettings settings;              // guarded by m
    std::function<void(const attempt&)> observer;  // guarded by m
    bool stopping = false;                 // guarded by m
    bool threadrunning = false;            // guarded by m
    int threadnumber = 0;                  // guarded by m: the registry's number of the thread
    std::vector<std::unique_ptr<run>> runs;  // the thread's own
    platform::childwaiter waiter;           // the thread waits on it for its children and pokes
    std::atomic<bool> poked {false};
    uint64_t lastlook = 0;                  // the thread's own: program ms of the last look at the schedules
    platform::folderlock exclusive;         // one collector per data folder
    std::string problem;                    // guarded by m

    explicit impl(config c) : cfg(std::move(c)), store(cfg.appdatadir) {}

    std::string program() const {
        return cfg.program.empty() ? platform::executablepath() : cfg.program;
    }

    // Folds an ended attempt into its connection's state. Under m.
    void fold(entry& e, const attempt& a, bool regular) {
        if (regular) e.round.roundfailures = 0;
        e.round.lastattempt = static_cast<std::time_t>(a.start / 1000);
        e.round.lastok = a.result == attemptresult::ok;
        if (a.result == attemptresult::ok) {
            e.round.roundfailures = 0;
            e.consecutivefailures = 0;
            e.lastsuccess = a;
        } else {
            // A skip is retried like a failure but is no failure of the device.
            ++e.round.roundfailures;
            if (a.result != attemptresult::skipped) ++e.consecutivefailures;
        }
        e.last = a;
    }

    // The data folder's collector lock; false (with the problem) when another collector has it.
    bool takeexclusive() {
        if (exclusive.held()) return true;
        const std::string dir = store.folder();
        if (!platform::isdirectory(dir)) platform::makedir(dir, filemode::owneronly);
        const platform::lockstate got = exclusive.trylock(dir);
        std::lock_guard g(m);
        problem = got == platform::lockstate::busy ? "another collector runs on this data folder" : "";
        // A folder that cannot be locked (read-only) does not stop the collector: its writes report.
        return got != platform::lockstate::busy;
    }

    void load() {
        schedulebook b = loadschedules(cfg.appdatadir);
        const collectsettings s = cfg.settings.value_or(collectsettings::fromsettings());
        const int64_t now = unixms();
        store.rotate(now);
        const std::vector<attempt> recent = store.read(now - restorems);
        std::lock_guard g(m);
        book = std::move(b);
        settings = s;
        for (const attempt& a : recent) {
            entry& e = entries[a.address];
            const schedule plan = book.of(a.address).plan;
            fold(e, a, startsround(plan, e.round, static_cast<std::time_t>(a.start / 1000)));
        }
    }

    struct candidate {
        std::string address, user, password, serial, name;
        std::time_t since = 0;  // waitingsince(): its place in the queue
        bool failing = false;
        int64_t lastms = 0;
    };

    // The connections due now that are not running (startnow() orders them), and the next
    // regular time of a device that is not failing and not due now.
    std::vector<candidate> due(std::time_t now, std::optional<std::time_t>* othersnext = nullptr) {
        std::vector<candidate> out;
        const std::vector<connectionrecord> known = connections().records();
        std::lock_guard g(m);
        for (const connectionrecord& r : known) {
            entry& e = entries[r.url];
            const scheduleentry s = book.of(r.url);
            const bool failing = e.consecutivefailures > 0;
            const auto next = plannext(s.plan, e.round, now);
            if (e.running) {
                if (othersnext && !failing && !s.paused && next) earliest(*othersnext, nextregular(s.plan, now));
                continue;
            }
            candidate c {r.url, r.user, r.password, r.serial, r.devicename, now, failing,
                         e.last ? e.last->durationms() : 0};
            if (e.now) {
                c.since = waitingsince(e.round, {now, false}, e.askedat);
            } else {
                if (s.paused || !next) continue;
                if (next->at > now) {
                    if (othersnext && !failing) earliest(*othersnext, next->at);
                    continue;
                }
                c.since = waitingsince(e.round, *next, std::nullopt);
            }
            out.push_back(std::move(c));
        }
        return out;
    }

    // Starts what the free places allow of the queue (slots.h); returns the indexes started.
    std::vector<size_t> startfrom(const std::vector<candidate>& queue, const collectsettings& s,
                                  std::optional<std::time_t> nextregular) {
        slotstate st;
        st.concurrency = s.concurrency;
        st.running = uint32_t(runs.size());
        for (const auto& r : runs) st.runningfailing += r->failing;
        st.now = std::time(nullptr);
        st.deadlineseconds = s.deadlineseconds;
        st.nextregular = nextregular;
        std::vector<waiting> w;
        for (const candidate& c : queue) w.push_back({c.since, c.failing, c.lastms});
        const std::vector<size_t> picked = startnow(w, st);
        for (const size_t i : picked) launch(queue[i], s);
        return picked;
    }

    void record(const attempt& a, bool regular) {
        const saveresult saved = store.append(a);
        if (!saved) log_("could not write the record of %s", a.address.c_str());
        log_("%s %s: %s%s%s", a.address.c_str(), std::string(resultname(a.result)).c_str(), a.reason.c_str(),
             a.clockdiff ? " clock " : "", a.clockdiff ? std::to_string(*a.clockdiff).c_str() : "");
        std::function<void(const attempt&)> tell;
        {
            std::lock_guard g(m);
            entry& e = entries[a.address];
            e.running = false;
            fold(e, a, regular);
            tell = observer;
        }
        if (tell) tell(a);
    }

    attempt begin(const candidate& c) {
        attempt a;
        a.start = a.end = unixms();
        a.address = c.address;
        a.serial = c.serial;
        a.name = c.name;
        return a;
    }

    // Starts the collection, or records why it could not start. True when a child runs.
    bool launch(const candidate& c, const collectsettings& s) {
        attempt a = begin(c);
        bool regular = false;
        {
            std::lock_guard g(m);
            entry& e = entries[c.address];
            e.now = false;
            e.askedat = 0;
            e.running = true;
            // By when it starts, as the records are read back at start: the same rounds either way.
            regular = startsround(book.of(c.address).plan, e.round, static_cast<std::time_t>(a.start / 1000));
        }
        auto fail = [&](attemptresult r, std::string reason) {
            a.result = r;
            a.reason = std::move(reason);
            a.end = unixms();
            record(a, regular);
            return false;
        };
        if (optionlike(c.address) || optionlike(c.user))
            return fail(attemptresult::failed, "the address or user begins with '-'");
        // The desktop user (or another read) has the device: it is not read twice; try later.
        if (!c.serial.empty() && devicebusy(cfg.appdatadir, c.serial))
            return fail(attemptresult::skipped, "the device is being read elsewhere (connected on a page, or another read)");
        auto r = std::make_unique<run>();
        r->address = c.address;
        r->regular = regular;
        r->failing = c.failing;
        std::vector<std::string> args = cfg.programwords;
        args.insert(args.end(), {"read", "tcp", c.address, c.user, "--datadir", cfg.appdatadir, "--timeout",
                                 std::to_string(s.deadlineseconds), "--result-line"});
        if (s.setclock) args.insert(args.end(), {"--set-clock-over", std::to_string(s.clockdeviationseconds)});
        const std::string prog = program();
        if (prog.empty() || !r->child.start(prog, args, true))
            return fail(attemptresult::failed, "could not start " + (prog.empty() ? std::string("the program") : prog));
        // The password goes on standard input, never on the command line or in the environment.
        r->child.writeinput(c.password + "\n");
        r->child.closeinput();
        r->rec = std::move(a);
        r->deadlineseconds = s.deadlineseconds;
        r->deadline = msnow64() + uint64_t(s.deadlineseconds) * 1000;
        log_("started the collection of %s (pid %d)", c.address.c_str(), r->child.pid());
        runs.push_back(std::move(r));
        return true;
    }

    // Reads what the children said, stops the ones past their deadline, records the ended ones.
    void look() {
        const uint64_t now = msnow64();
        for (auto it = runs.begin(); it != runs.end();) {
            run& r = **it;
            std::string out, err;
            while (r.child.readavailable(out, err, readbytes) > 0) {
                keeptail(r.out, out);
                keeptail(r.err, err);
                out.clear();
                err.clear();
            }
            keeptail(r.out, out);
            keeptail(r.err, err);
            // A child that ended while something it started still holds its output open is done
            // after a grace time: its last words are in by then.
            if (r.endedat == 0 && r.child.ended()) r.endedat = now;
            if (r.child.finished() || (r.endedat != 0 && now >= r.endedat + pipegracems)) {
                finish(r);
                it = runs.erase(it);
                continue;
            }
            if (r.termsent == 0 && now >= r.deadline) {
                r.bydeadline = true;
                r.termsent = now;
                r.child.signalstop(false);
                log_("%s did not end within its deadline: stopping it", r.address.c_str());
            } else if (r.termsent != 0 && now >= r.termsent + cfg.killgracems) {
                r.child.signalstop(true);
            }
            ++it;
        }
    }

    void finish(run& r) {
        attempt& a = r.rec;
        a.end = unixms();
        const int status = r.child.exitstatus();
        a.exitcode = status;
        std::string resultline, readsaid;
        for (std::string_view l : textlines(r.out))
            if (l.starts_with(resultprefix)) resultline = l;
        for (std::string_view l : textlines(r.err))
            if (l.starts_with(readprefix)) readsaid = l.substr(sizeof readprefix - 1);
        if (!resultline.empty()) {
            if (auto v = resultnumber(resultline, "events"); v && *v >= 0) a.newevents = uint64_t(*v);
            if (auto v = resultnumber(resultline, "bytes"); v && *v >= 0) a.bytes = uint64_t(*v);
            a.clockdiff = resultnumber(resultline, "clockdiff");
            a.clockset = resultnumber(resultline, "clockset").value_or(0) == 1;
            if (auto v = resultfield(resultline, "serial"); v && !v->empty()) a.serial = decodeconnectionfield(*v);
        }
        if (r.byshutdown) {
            a.result = attemptresult::failed;
            a.reason = "stopped: the collector ended";
        } else if (r.bydeadline) {
            a.result = attemptresult::timeout;
            a.reason = "no end within " + std::to_string(r.deadlineseconds) + " s: stopped";
        } else if (status == 0) {
            a.result = attemptresult::ok;
        } else if (status < 0) {
            a.result = attemptresult::crashed;
            a.reason = "ended by signal " + std::to_string(-status);
        } else if (status == readexitrejected) {
            a.result = attemptresult::refused;
        } else if (status == readexitbusy) {
            a.result = attemptresult::skipped;
        } else {
            a.result = attemptresult::failed;
        }
        if (a.reason.empty()) a.reason = readsaid;
        else if (!readsaid.empty()) a.reason += " (" + readsaid + ")";
        if (a.reason.empty() && a.result != attemptresult::ok) a.reason = "read ended with exit code " + std::to_string(status);
        record(a, r.regular);
    }

    // Stops every running child: SIGTERM, then SIGKILL after the grace time, each recorded.
    void stopall() {
        for (auto& r : runs) {
            r->byshutdown = true;
            r->child.signalstop(false);
        }
        const uint64_t until = msnow64() + cfg.killgracems;
        while (!runs.empty() && msnow64() < until) {
            look();
            if (!runs.empty()) platform::sleepms(10);
        }
        for (auto& r : runs) r->child.signalstop(true);
        while (!runs.empty()) {
            look();
            if (!runs.empty()) platform::sleepms(5);
        }
    }

    // The children in one list, for the waiter.
    std::vector<platform::childprocess*> children() {
        std::vector<platform::childprocess*> out;
        for (auto& r : runs) out.push_back(&r->child);
        return out;
    }

    // Wakes the scheduler: something changed that may start a collection (or ends it).
    void poke() {
        poked = true;
        waiter.wake();
    }

    // One round: the ended collections, then, when a place came free, something changed or a
    // look's time has passed, as many due ones as there are free places. (A child's output
    // alone wakes the thread too, so the schedules are not looked at on every such wake.)
    void round() {
        const size_t before = runs.size();
        look();
        const uint64_t now = msnow64();
        if (runs.size() == before && !poked.exchange(false) && now < lastlook + cfg.lookms) return;
        lastlook = now;
        collectsettings s;
        {
            std::lock_guard g(m);
            s = settings;
        }
        if (runs.size() >= s.concurrency) return;
        std::optional<std::time_t> nextregular;
        const std::vector<candidate> queue = due(std::time(nullptr), &nextregular);
        startfrom(queue, s, nextregular);
    }

    bool ending() {
        std::lock_guard g(m);
        return stopping || !running;
    }

    void loop() {
        namethread("collectorthread");
        log_("collector started");
        while (!ending()) {
            round();
            // Until a child says something or ends, a change pokes, or a look is due (the
            // schedules' times, the deadlines and the program's end are seen by then).
            waiter.wait(children(), cfg.lookms);
        }
        stopall();
        log_("collector ended");
        {
            // Told under the lock: once stop() sees it, this thread touches the collector no more.
            std::lock_guard g(m);
            threadrunning = false;
            wake.notify_all();
        }
        threadexit();
    }
};

collector::collector(config c) : d_(std::make_unique<impl>(std::move(c))) {}

collector::~collector() { stop(); }

void collector::load() { d_->load(); }

std::string collector::startproblem() const {
    std::lock_guard g(d_->m);
    return d_->problem;
}

bool collector::start() {
    if (!d_->takeexclusive()) return false;
    d_->load();
    {
        std::lock_guard g(d_->m);
        if (d_->threadrunning) return true;
        d_->stopping = false;
        d_->threadrunning = true;
    }
    const int number = startthread([this] { d_->loop(); });
    std::lock_guard g(d_->m);
    if (number == 0) {
        d_->threadrunning = false;
        return false;
    }
    d_->threadnumber = number;
    return true;
}

void collector::stop() {
    std::unique_lock g(d_->m);
    d_->stopping = true;
    d_->waiter.wake();
    // The thread stops its children within their grace time; then it is over.
    d_->wake.wait(g, [&] { return !d_->threadrunning; });
    const int number = std::exchange(d_->threadnumber, 0);
    g.unlock();
    // Its loop is over; its end follows at once (nothing of it is left ending at the exit).
    jointhreads({number}, joinwaitms);
    d_->exclusive.unlock();
}

std::vector<connectionstate> collector::states() const {
    const std::vector<connectionrecord> known = connections().records();
    const std::time_t now = std::time(nullptr);
    std::vector<connectionstate> out;
    std::lock_guard g(d_->m);
    for (const connectionrecord& r : known) {
        connectionstate s;
        s.address = r.url;
        s.serial = r.serial;
        s.name = r.devicename;
        const scheduleentry se = d_->book.of(r.url);
        s.plan = se.plan;
        s.paused = se.paused;
        const auto it = d_->entries.find(r.url);
        const impl::entry e = it != d_->entries.end() ? it->second : impl::entry {};
        s.running = e.running;
        s.consecutivefailures = e.consecutivefailures;
        s.last = e.last;
        s.lastsuccess = e.lastsuccess;
        if (s.serial.empty() && e.last) s.serial = e.last->serial;
        if (!s.running && !s.paused) {
            if (e.now) s.next = now;
            else if (const auto next = plannext(se.plan, e.round, now)) s.next = std::max(next->at, now);
        }
        out.push_back(std::move(s));
    }
    std::sort(out.begin(), out.end(), [](const connectionstate& a, const connectionstate& b) { return a.address < b.address; });
    return out;
}

bool collector::collectnow(const std::string& address) {
    const std::vector<connectionrecord> known = connections().records();
    bool found = false;
    {
        std::lock_guard g(d_->m);
        for (const connectionrecord& r : known) {
            if (!address.empty() && r.url != address) continue;
            impl::entry& e = d_->entries[r.url];
            if (!e.now) e.askedat = std::time(nullptr);
            e.now = true;
            found = true;
        }
    }
    d_->poke();
    return found;
}

namespace {

bool knownaddress(const std::string& address) {
    for (const connectionrecord& r : connections().records())
        if (r.url == address) return true;
    return false;
}

}  // namespace

// Changes the book under its lock and writes it; false when the address is unknown.
static bool changebook(collector::impl& d, const std::string& address,
                       const std::function<void(scheduleentry&)>& change) {
    std::vector<std::string> targets;
    if (address.empty()) {
        for (const connectionrecord& r : connections().records()) targets.push_back(r.url);
    } else {
        if (!knownaddress(address)) return false;
        targets.push_back(address);
    }
    schedulebook copy;
    {
        std::lock_guard g(d.m);
        for (const std::string& t : targets) {
            scheduleentry e = d.book.of(t);
            change(e);
            d.book.byaddress[t] = e;
        }
        copy = d.book;
    }
    if (!saveschedules(d.cfg.appdatadir, copy)) log_("could not write %s", schedulefilename);
    d.poke();
    return true;
}

bool collector::pause(const std::string& address) {
    return changebook(*d_, address, [](scheduleentry& e) { e.paused = true; });
}

bool collector::resume(const std::string& address) {
    return changebook(*d_, address, [](scheduleentry& e) { e.paused = false; });
}

bool collector::setschedule(const std::string& address, const schedule& s) {
    if (address.empty() || !schedulefault(s).empty()) return false;
    return changebook(*d_, address, [&](scheduleentry& e) { e.plan = s; });
}

bool collector::applytoall(const schedule& s) {
    if (!schedulefault(s).empty()) return false;
    changebook(*d_, "", [&](scheduleentry& e) { e.plan = s; });
    return true;
}

schedule collector::defaults() const {
    std::lock_guard g(d_->m);
    return d_->book.defaults;
}

bool collector::setdefaults(const schedule& s) {
    if (!schedulefault(s).empty()) return false;
    schedulebook copy;
    {
        std::lock_guard g(d_->m);
        d_->book.defaults = s;
        copy = d_->book;
    }
    if (!saveschedules(d_->cfg.appdatadir, copy)) log_("could not write %s", schedulefilename);
    d_->poke();
    return true;
}

collectsettings collector::settings() const {
    std::lock_guard g(d_->m);
    return d_->settings;
}

void collector::setconcurrency(uint32_t n) {
    {
        std::lock_guard g(d_->m);
        d_->settings.concurrency = std::clamp<uint32_t>(n, 1, maxconcurrency);
    }
    d_->poke();
}

std::vector<attempt> collector::runonce() {
    if (!d_->takeexclusive()) return {};
    d_->load();
    std::vector<attempt> made;
    std::mutex madelock;
    std::function<void(const attempt&)> before;
    {
        std::lock_guard g(d_->m);
        before = d_->observer;
        d_->observer = [&](const attempt& a) {
            {
                std::lock_guard h(madelock);
                made.push_back(a);
            }
            if (before) before(a);
        };
    }
    // What is due at the start, each once; retries wait for the next run.
    const std::time_t now = std::time(nullptr);
    std::vector<impl::candidate> queue = d_->due(now);
    while (running && (!queue.empty() || !d_->runs.empty())) {
        d_->look();
        const collectsettings s = settings();
        // No later regular time counts here: this run ends after what is due now.
        std::vector<size_t> started = d_->startfrom(queue, s, std::nullopt);
        std::sort(started.rbegin(), started.rend());
        for (const size_t i : started) queue.erase(queue.begin() + std::ptrdiff_t(i));
        if (!d_->runs.empty()) d_->waiter.wait(d_->children(), d_->cfg.lookms);
    }
    if (!d_->runs.empty()) d_->stopall();
    {
        std::lock_guard g(d_->m);
        d_->observer = before;
    }
    std::lock_guard h(madelock);
    return made;
}

void collector::onattempt(std::function<void(const attempt&)> fn) {
    std::lock_guard g(d_->m);
    d_->observer = std::move(fn);
}

namespace {
std::atomic<collector*> installed {nullptr};
}

collector* programcollector() { return installed.load(); }

void setprogramcollector(collector* c) { installed.store(c); }

}  // namespace velt::collector
