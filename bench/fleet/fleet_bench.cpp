// The gateway collecting from many samplers: N simulated samplers (tools/samplersim), each with
// its own console and FTP port on an address of its own (127.77.x.y), all known to one program
// (--no-window) whose collector reads them on a schedule for some minutes. Printed:
//   - due collections done within their interval, collections skipped, start delay after the
//     regular time (median, p99, max);
//   - gateway resident size (peak), gateway plus its collections (peak), and CPU time per
//     collection (gateway and children);
//   - with faults (every 10th sampler drops 20 % of its block answers, every 20th stalls after
//     some block answers): the retries' distance from the attempt before, that the healthy
//     samplers kept their times, and every device folder against its simulator's log files.
//
// Run: build/release/bench/fleet/bench_fleet [--samplers 200] [--minutes 15] [--interval 60]
//      [--concurrency 16] [--fault-concurrency C] [--phase clean|faults|both] [--keep DIR]
// The fault phase's concurrency is, unless given, worked out from its demand (twice the faulty
// samplers); --keep DIR keeps the data folder and the simulators' files of wrong folders there.
// Needs Debian's python3-pyftpdlib (the simulators' FTP servers). Not part of ctest.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/attempts.h"
#include "devicedata/connections.h"
#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "foundation/globals.h"
#include "samplersim_launcher.h"
#include "support/tempfolder.h"

extern char** environ;

namespace {

using namespace velt;
using clk = std::chrono::steady_clock;

struct options {
    int samplers = 200;
    int minutes = 15;
    int interval = 60;  // seconds
    int concurrency = 16;
    int faultconcurrency = 0;  // 0: from the fault phase's demand (faultphaseconcurrency)
    std::string phase = "both";
    int retries = 2;
    int retryseconds = 15;
    std::string keep;  // a folder that gets the data folder and the problem simulators' files
};

int64_t unixms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string address(int i) { return "127.77." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200); }
constexpr int consoleport = 2323, ftpport = 2121;

// A sampler's faults in the fault phase: every 10th drops answers, every 20th (others) stalls.
enum class fault { none, drops, stalls };
fault faultof(int i, bool faults) {
    if (!faults) return fault::none;
    if (i % 10 == 0) return fault::drops;
    if (i % 20 == 5) return fault::stalls;
    return fault::none;
}

int faultycount(int samplers) {
    int n = 0;
    for (int i = 0; i < samplers; ++i) n += faultof(i, true) != fault::none;
    return n;
}

// The places the fault phase needs. A faulty sampler may hold a place the whole interval: its
// attempts run to the deadline (a stalled one always does, one that drops answers nearly), and
// each retry starts once the attempt before it has ended. The collector gives the failing
// devices at most half of its places (slots.h), so that the others keep their times: all the
// faulty ones are retried on time with twice as many places as there are faulty samplers. The
// healthy ones' own need (a fraction of a second each a minute) fits in the other half.
int faultphaseconcurrency(const options& o) {
    if (o.faultconcurrency > 0) return o.faultconcurrency;
    return std::max(o.concurrency, 2 * faultycount(o.samplers));
}

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// A file of /proc whole; empty when its process is gone (a read then fails with ESRCH).
std::string procfile(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fd);
    return out;
}

// Resident kB of a process, 0 when it is gone.
long rsskb(pid_t pid) {
    std::istringstream f(procfile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// utime + stime + cutime + cstime of a process in clock ticks.
struct cputicks {
    long long self = 0, children = 0;
};
cputicks cpuof(pid_t pid) {
    const std::string s = procfile("/proc/" + std::to_string(pid) + "/stat");
    cputicks c;
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return c;
    std::istringstream in(s.substr(close + 2));
    std::vector<std::string> f2;
    for (std::string w; in >> w;) f2.push_back(w);
    // Fields after the name, counted from the state (field 3): utime is field 14.
    if (f2.size() < 15) return c;
    c.self = std::atoll(f2[11].c_str()) + std::atoll(f2[12].c_str());
    c.children = std::atoll(f2[13].c_str()) + std::atoll(f2[14].c_str());
    return c;
}

// The children of a process (the running collections) and their resident kB together.
std::pair<int, long> childrenrss(pid_t parent) {
    int n = 0;
    long kb = 0;
    DIR* d = opendir("/proc");
    if (!d) return {0, 0};
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string s = procfile(std::string("/proc/") + e->d_name + "/stat");
        const size_t close = s.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream in(s.substr(close + 2));
        std::string state;
        long ppid = 0;
        in >> state >> ppid;
        if (ppid != parent) continue;
        ++n;
        kb += rsskb(pid_t(std::atol(e->d_name)));
    }
    closedir(d);
    return {n, kb};
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0));
    return v[i];
}

// The events of one LOG file of a simulator, "log[n];DD.MM.YYYY;HH:MM:SS;code;v1;v2;v3" a line,
// keyed by day file name.
using eventkey = std::array<int, 7>;
std::map<std::string, std::multiset<eventkey>> simevents(const std::string& ftproot) {
    std::map<std::string, std::multiset<eventkey>> out;
    DIR* d = opendir((ftproot + "/LOG").c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".csv") continue;
        std::ifstream f(ftproot + "/LOG/" + name);
        auto& set = out[name.substr(0, name.size() - 4)];
        for (std::string line; std::getline(f, line);) {
            eventkey k{};
            int dd, mo, y;
            if (std::sscanf(line.c_str(), "log[%*d];%d.%d.%d;%d:%d:%d;%d;%d;%d;%d", &dd, &mo, &y, &k[1], &k[2], &k[3],
                            &k[0], &k[4], &k[5], &k[6]) == 10)
                set.insert(k);
        }
    }
    closedir(d);
    return out;
}

// Whether a device folder holds exactly its simulator's events, day by day: "" when it does,
// "incomplete: ..." when it lacks some (a device not read to its end yet) and holds nothing
// else, else the first wrong thing.
std::string comparefolder(const std::string& folder, const std::string& ftproot) {
    const auto want = simevents(ftproot);
    if (want.empty()) return "no LOG files at the simulator";
    std::set<std::string> seen;
    std::string missing;
    DIR* d = opendir(folder.c_str());
    if (!d) return "incomplete: no device folder";
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        int day, month, year;
        if (name.size() != 12 || name.rfind("log_", 0) != 0 || !parsedayfilename(name, day, month, year)) continue;
        std::ifstream f(folder + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        std::multiset<eventkey> got;
        for (const logentry& x : decodedayfile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
            got.insert({x.code, x.hour, x.minute, x.second, x.p1, x.p2, x.p3});
        auto it = want.find(name);
        if (it == want.end()) {
            if (!got.empty()) {
                closedir(d);
                return name + " is not at the simulator";
            }
            continue;
        }
        if (!std::includes(it->second.begin(), it->second.end(), got.begin(), got.end())) {
            closedir(d);
            return name + ": " + std::to_string(got.size()) + " events, some not at the simulator";
        }
        if (got != it->second) missing = name + ": " + std::to_string(it->second.size() - got.size()) + " events missing";
        seen.insert(name);
    }
    closedir(d);
    for (const auto& [name, events] : want)
        if (!seen.count(name) && missing.empty()) missing = name + " is missing";
    return missing.empty() ? "" : "incomplete: " + missing;
}

struct phaseresult {
    std::string name;
    int concurrency = 0;
    size_t slots = 0, done = 0, late = 0, skipped = 0, attempts = 0, ok = 0, failed = 0;
    std::vector<double> delays;  // s after the regular time, healthy samplers
    size_t healthyslots = 0, healthydone = 0;
    std::vector<double> retrygaps;            // s the retry came after its planned time
    std::vector<double> regularafterfailure;  // s the next regular attempt after a failed round came late
    size_t retriesbeyond = 0;                 // retries beyond the configured count
    std::vector<double> durations;            // s of the collections that succeeded
    double healthybusy = 0, faultybusy = 0;   // s the attempts of each group took, together
    long gatewaypeakkb = 0, totalpeakkb = 0;
    int peakchildren = 0;
    double cpupercollection = 0, gatewaycpu = 0, childcpu = 0;
    // A folder is wrong when it holds an event its simulator does not have; incomplete when it
    // lacks some (or is missing): of a faulty sampler that is expected, of a healthy one it is a
    // collection that did not happen, not wrong data.
    size_t foldersok = 0, foldersincomplete = 0, healthyincomplete = 0, folderswrong = 0;
    std::vector<std::string> wrong, notcollected;
};

phaseresult runphase(const options& o, bool faults) {
    phaseresult r;
    r.name = faults ? "faults" : "clean";
    r.concurrency = faults ? faultphaseconcurrency(o) : o.concurrency;
    testsupport::tempfolder root;
    const std::string data = root / "data";
    std::filesystem::create_directories(data);
    const std::string day = today();

    // The simulators, started a few at a time (each starts its FTP server).
    std::vector<std::unique_ptr<samplersim::Launcher>> sims(size_t(o.samplers));
    std::atomic<int> next{0}, failedstarts{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < 16; ++t)
        starters.emplace_back([&] {
            for (int i; (i = next++) < o.samplers;) {
                auto s = std::make_unique<samplersim::Launcher>();
                char serial[32], name[32];
                std::snprintf(serial, sizeof serial, "SKF-%04d", i);
                std::snprintf(name, sizeof name, "Station %d", i);
                std::vector<std::string> args = {"--tcp", address(i) + ":" + std::to_string(consoleport), "--ftp",
                                                 address(i) + ":" + std::to_string(ftpport), "--serial", serial,
                                                 "--name", name, "--seed", std::to_string(i + 1), "--today", day,
                                                 "--days", "30"};
                if (faultof(i, faults) == fault::drops) args.insert(args.end(), {"--drop", "0.2"});
                if (faultof(i, faults) == fault::stalls) args.insert(args.end(), {"--stall-after", "40"});
                if (!s->start(args, 60000)) ++failedstarts;
                sims[size_t(i)] = std::move(s);
            }
        });
    for (auto& t : starters) t.join();
    if (failedstarts) {
        std::fprintf(stderr, "%d simulators did not start (python3-pyftpdlib?)\n", failedstarts.load());
        std::exit(2);
    }

    // The known connections (passwords stored as the program stores them), the schedules, the
    // settings.
    process().appdatadir = data;
    connections().load(data);
    for (int i = 0; i < o.samplers; ++i)
        connections().addorupdate(address(i) + ":" + std::to_string(consoleport), "admin", "sampler", 0);
    {
        std::time_t base = std::time(nullptr) / 60 * 60 + 60;
        std::tm tm{};
        localtime_r(&base, &tm);
        char b[32];
        std::strftime(b, sizeof b, "%Y-%m-%d %H:%M", &tm);
        std::ofstream(data + "/schedules") << "*,on," << b << "," << o.interval << "s," << o.retries << ","
                                           << o.retryseconds << "s,0,\n";
        std::ofstream(data + "/settings.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>" << ftpport
            << "</ftpport>\r\n  <collectconcurrency>" << r.concurrency
            << "</collectconcurrency>\r\n  <collectdeadline>" << std::max(10, o.interval / 2)
            << "</collectdeadline>\r\n</settings>\r\n";
    }

    // The gateway.
    const std::string out = root / "gateway.out";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (root / "gateway.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string exe = VELT_PROGRAM;
    std::vector<std::string> words = {exe, "--no-window", "--datadir", data, "--port", "0"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t gw = -1;
    if (posix_spawn(&gw, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "could not start %s\n", exe.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&fa);
    const int64_t t0 = unixms();
    const auto end = clk::now() + std::chrono::minutes(o.minutes);
    while (clk::now() < end) {
        const long g = rsskb(gw);
        const auto [n, kb] = childrenrss(gw);
        r.gatewaypeakkb = std::max(r.gatewaypeakkb, g);
        r.totalpeakkb = std::max(r.totalpeakkb, g + kb);
        r.peakchildren = std::max(r.peakchildren, n);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const cputicks cpu = cpuof(gw);
    const int64_t t1 = unixms();
    kill(gw, SIGTERM);
    int status = 0;
    waitpid(gw, &status, 0);

    // The records.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const std::vector<collector::attempt> all = collector::attemptstore(data).read(t0 - 1000);
    std::map<std::string, std::vector<collector::attempt>> byaddress;
    for (const collector::attempt& a : all) byaddress[a.address].push_back(a);
    r.attempts = all.size();
    for (const collector::attempt& a : all) {
        r.ok += a.result == collector::attemptresult::ok;
        r.skipped += a.result == collector::attemptresult::skipped;
        r.failed += a.result != collector::attemptresult::ok && a.result != collector::attemptresult::skipped;
    }
    r.gatewaycpu = double(cpu.self) / tick;
    r.childcpu = double(cpu.children) / tick;
    r.cpupercollection = all.empty() ? 0 : (r.gatewaycpu + r.childcpu) / double(all.size());
    const int64_t intervalms = int64_t(o.interval) * 1000;
    for (int i = 0; i < o.samplers; ++i) {
        const std::string a = address(i) + ":" + std::to_string(consoleport);
        auto& list = byaddress[a];
        std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
        const bool healthy = faultof(i, faults) == fault::none;
        // Regular times: the grid of the schedule's base, from the first after the first attempt
        // (every sampler is due at once when the gateway starts) to the last that had a whole
        // interval before the end.
        if (list.empty()) {
            r.slots += size_t((t1 - t0) / intervalms);
            if (healthy) r.healthyslots += size_t((t1 - t0) / intervalms);
            continue;
        }
        const int64_t first = (list.front().start / intervalms + 1) * intervalms;
        for (int64_t g = first; g + intervalms <= t1; g += intervalms) {
            ++r.slots;
            if (healthy) ++r.healthyslots;
            const collector::attempt* hit = nullptr;
            for (const auto& x : list)
                if (x.start >= g && x.start < g + intervalms && x.result == collector::attemptresult::ok) {
                    hit = &x;
                    break;
                }
            if (!hit) continue;
            if (hit->end > g + intervalms) {
                ++r.late;
                continue;
            }
            ++r.done;
            if (healthy) {
                ++r.healthydone;
                r.delays.push_back(double(hit->start - g) / 1000.0);
            }
        }
        // Retries: after a failure the collector tries again the retry interval after the
        // failed attempt's start (once that attempt has ended), at most `retries` times in the
        // round of a regular time, then at the next regular time (no secondary interval here), or
        // once the attempt running into it has ended. An attempt's round is that of the last
        // regular time at its start.
        int roundfailures = 0;
        int64_t round = -1;
        for (size_t k = 0; k + 1 < list.size(); ++k) {
            const auto& x = list[k];
            if (x.start / intervalms != round) {
                round = x.start / intervalms;
                roundfailures = 0;
            }
            if (x.result == collector::attemptresult::ok || x.result == collector::attemptresult::skipped) continue;
            ++roundfailures;
            // A device's attempts never overlap: the next one is due once this one has ended.
            const int64_t regular = (round + 1) * intervalms;
            const bool retry = roundfailures <= o.retries && x.start + int64_t(o.retryseconds) * 1000 < regular;
            const int64_t expected = std::max(retry ? x.start + int64_t(o.retryseconds) * 1000 : regular, x.end);
            const double off = double(list[k + 1].start - expected) / 1000.0;
            (retry ? r.retrygaps : r.regularafterfailure).push_back(off);
            if (roundfailures > o.retries && retry) ++r.retriesbeyond;
        }
        for (const auto& x : list) {
            if (x.result == collector::attemptresult::ok) r.durations.push_back(double(x.end - x.start) / 1000.0);
            (healthy ? r.healthybusy : r.faultybusy) += double(x.end - x.start) / 1000.0;
        }
    }
    // Every device folder against its simulator.
    for (int i = 0; i < o.samplers; ++i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "SKF-%04d", i);
        const std::string why = comparefolder(devicefolderpath(data, serial), sims[size_t(i)]->ftp_root);
        const bool incomplete = why.rfind("incomplete", 0) == 0;
        if (why.empty()) ++r.foldersok;
        else if (incomplete && faultof(i, faults) != fault::none) ++r.foldersincomplete;
        else if (incomplete) {
            ++r.healthyincomplete;
            r.notcollected.push_back(std::string(serial) + ": " + why);
        } else {
            ++r.folderswrong;
            r.wrong.push_back(std::string(serial) + ": " + why);
            if (!o.keep.empty()) {
                std::error_code ec;
                std::filesystem::create_directories(o.keep + "/" + r.name, ec);
                std::filesystem::copy(sims[size_t(i)]->ftp_root, o.keep + "/" + r.name + "/sim_" + serial,
                                      std::filesystem::copy_options::recursive, ec);
            }
        }
    }
    if (!o.keep.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.keep + "/" + r.name, ec);
        std::filesystem::copy(root.path(), o.keep + "/" + r.name + "/run", std::filesystem::copy_options::recursive,
                              ec);
    }
    for (auto& s : sims) s->stop();
    return r;
}

// The folder check itself, once: one simulator read by `veltconnect read tcp` must match.
bool checkoracle() {
    testsupport::tempfolder root;
    samplersim::Launcher sim;
    if (!sim.start({"--tcp", "127.77.9.1:2323", "--ftp", "127.77.9.1:2121", "--serial", "SKF-9999", "--today", today(),
                    "--days", "30"})) {
        std::fprintf(stderr, "oracle: the simulator did not start\n");
        return false;
    }
    const std::string data = root / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data + "/settings.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>"
                                          << ftpport << "</ftpport>\r\n</settings>\r\n";
    const std::string cmd = "VELTCONNECT_PASSWORD=sampler '" VELT_PROGRAM "' read tcp 127.77.9.1:2323 admin --datadir '" +
                            data + "' >/dev/null 2>&1 </dev/null";
    const int rc = std::system(cmd.c_str());
    const std::string why = comparefolder(devicefolderpath(data, "SKF-9999"), sim.ftp_root);
    std::printf("oracle: read exit %d, folder %s\n", WEXITSTATUS(rc), why.empty() ? "matches" : why.c_str());
    return rc == 0 && why.empty();
}

void print(const options& o, const phaseresult& r) {
    std::printf("\n== %s: %d samplers, every %d s, %d minutes, concurrency %d%s\n", r.name.c_str(), o.samplers,
                o.interval, o.minutes, r.concurrency,
                r.name == "faults" ? " (every 10th drops 20 % of its answers, every 20th stalls)" : "");
    if (r.name == "faults" && o.faultconcurrency == 0)
        std::printf("concurrency from the demand: %d faulty samplers may each hold a place all the time (attempts "
                    "to the %d s deadline, retries once the attempt before ended), and failing devices get at most "
                    "half of the places: 2 x %d (at least --concurrency %d)\n",
                    faultycount(o.samplers), std::max(10, o.interval / 2), faultycount(o.samplers), o.concurrency);
    {
        const double run = double(o.minutes) * 60;
        std::printf("places in use (attempt time / run time): healthy samplers %.1f, faulty %.1f, of %d\n",
                    r.healthybusy / run, r.faultybusy / run, r.concurrency);
    }
    std::printf("attempts %zu: ok %zu, failed %zu, skipped %zu\n", r.attempts, r.ok, r.failed, r.skipped);
    std::printf("due collections done within their interval: %zu of %zu (late %zu)\n", r.done, r.slots, r.late);
    std::printf("healthy samplers: %zu of %zu regular times kept; start after the regular time median %.2f s, "
                "p99 %.2f s, max %.2f s\n",
                r.healthydone, r.healthyslots, percentile(r.delays, 0.5), percentile(r.delays, 0.99),
                percentile(r.delays, 1.0));
    if (!r.retrygaps.empty() || !r.regularafterfailure.empty())
        std::printf("after failures: %zu retries, started after their planned time (retry %d s after the failed "
                    "start, or its end) median %.2f s, max %.2f s; %zu regular attempts after a failed round, late "
                    "(after the regular time, or the end of the attempt running into it) median %.2f s, max %.2f s; "
                    "retries beyond %d a round: %zu\n",
                    r.retrygaps.size(), o.retryseconds, percentile(r.retrygaps, 0.5), percentile(r.retrygaps, 1.0),
                    r.regularafterfailure.size(), percentile(r.regularafterfailure, 0.5),
                    percentile(r.regularafterfailure, 1.0), o.retries, r.retriesbeyond);
    std::printf("collection time (ok): median %.2f s, p99 %.2f s\n", percentile(r.durations, 0.5),
                percentile(r.durations, 0.99));
    std::printf("gateway RSS peak %.1f MB; with its collections %.1f MB (at most %d at once)\n",
                double(r.gatewaypeakkb) / 1024, double(r.totalpeakkb) / 1024, r.peakchildren);
    std::printf("CPU: gateway %.1f s, collections %.1f s, per collection %.3f s\n", r.gatewaycpu, r.childcpu,
                r.cpupercollection);
    std::printf("device folders: %zu match their simulator; %zu of faulty samplers incomplete (events missing, "
                "none wrong); %zu of healthy samplers incomplete (not collected to the end: none wrong); %zu "
                "wrong (an event the simulator does not have)\n",
                r.foldersok, r.foldersincomplete, r.healthyincomplete, r.folderswrong);
    for (const std::string& w : r.wrong) std::printf("  wrong %s\n", w.c_str());
    for (const std::string& w : r.notcollected) std::printf("  healthy, %s\n", w.c_str());
    if (r.cpupercollection > 0 && !r.durations.empty()) {
        // Two cores and a 15-minute interval, half of the CPU kept for retries and the rest; and
        // what the collections at once allow at the collection time measured here.
        const double bycpu = 2 * 900 * 0.5 / r.cpupercollection;
        const double bywall = double(r.concurrency) * 900 / percentile(r.durations, 0.5);
        const double perchild = r.peakchildren ? double(r.totalpeakkb - r.gatewaypeakkb) / 1024 / r.peakchildren : 0;
        std::printf("estimate at a 15-minute interval on 2 cores: CPU allows %.0f samplers; %d collections at once "
                    "of %.2f s allow %.0f (about %.0f MB each)\n",
                    bycpu, r.concurrency, percentile(r.durations, 0.5), bywall, perchild);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--samplers") o.samplers = std::max(1, std::min(2000, std::atoi(v)));
        else if (a == "--minutes") o.minutes = std::max(1, std::atoi(v));
        else if (a == "--interval") o.interval = std::max(10, std::atoi(v));
        else if (a == "--concurrency") o.concurrency = std::max(1, std::atoi(v));
        else if (a == "--fault-concurrency") o.faultconcurrency = std::max(1, std::atoi(v));
        else if (a == "--phase") o.phase = v;
        else if (a == "--keep") o.keep = v;
        else {
            std::fprintf(stderr, "usage: bench_fleet [--samplers N] [--minutes M] [--interval S] [--concurrency C] "
                                 "[--fault-concurrency C] [--phase clean|faults|both] [--keep DIR]\n");
            return 2;
        }
    }
    std::printf("bench_fleet: %d samplers, %d minutes a phase, load %s\n", o.samplers, o.minutes, [] {
        static std::string load;
        load = procfile("/proc/loadavg");
        if (!load.empty() && load.back() == '\n') load.pop_back();
        return load.c_str();
    }());
    if (!checkoracle()) return 1;
    if (o.phase == "oracle") return 0;
    if (o.phase == "clean" || o.phase == "both") print(o, runphase(o, false));
    if (o.phase == "faults" || o.phase == "both") print(o, runphase(o, true));
    return 0;
}
