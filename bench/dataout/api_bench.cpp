// The data API's rate for a page of 1000 events, side by side with nginx (one worker,
// sendfile, keep-alive) serving the same bytes as a file, in one run: wrk with 1, 16 and 64
// kept connections, ours and nginx's in turn, `runs` times a cell; medians with the spread
// (lowest-highest) of the ratios, and the machine's load average before and after.
//
//   build/bench/dataout/dataout_api_bench [seconds per run] [runs]
//
// The device folder is made here: 30 days of 200 events each (temperatures, battery
// voltages, flows, program starts and bottle changes), as a read leaves them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dataout/apidata.h"
#include "dataout/apirows.h"
#include "dataout/jsonapi.h"
#include "devicedata/devicefiles.h"
#include "devicedata/devicerecord.h"
#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "webui/wrkrun.h"
#include "webui/webroutes.h"
#include "webui/webserver.h"

using namespace velt;
namespace fs = std::filesystem;

namespace {

// Builds a device folder in a temporary directory, serves it with the program's own web server in
// this process, and saves one answer as a static file for an nginx started on a free loopback
// port. wrk then loads both servers in turn for each connection count, and each pair of runs gives
// one ratio. The saved page also serves as the reference length when the page is later built
// directly, without the server. The order matters: the data directory is set before the server
// starts, and nginx starts only after the page is written. The 30 x 200 = 6000 events are enough
// for a full page of 1000 with more to follow.
constexpr int days = 30, perday = 200;
const std::string pagepath = "/api/v1/devices/SK4_20417/events?limit=1000";

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Port 0 lets the system choose an unused port; the listener lives only in this function, so nginx
// can bind the number afterwards. Returns 0 when listening fails.
int freeport() {
    auto l = platform::tcplisten(0, "127.0.0.1");
    return l.sock ? l.sock->localport() : 0;
}

// The first three fields are the averages over 1, 5 and 15 minutes.
std::string loadavg() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

void makefolder(const fs::path& folder) {
    fs::create_directories(folder);
    devicerecord dev;
    dev.regs[regvariant] = 2;
    dev.regs[regflowunit] = 1;
    const std::vector<uint8_t> regs = dev.registerbytes();
    std::ofstream(folder / "regs", std::ios::binary).write(reinterpret_cast<const char*>(regs.data()), regs.size());
    std::ofstream(folder / "devname.txt") << "Kläranlage \"Nord\"";
    static constexpr int codes[] = {20, 24, 28, 2, 10, 9, 3, 20, 28, 24};
    for (int d = 1; d <= days; ++d) {
        std::vector<logentry> entries;
        for (int i = 0; i < perday; ++i) {
            logentry e;
            e.code = codes[i % 10];
            // Spreads the events over the day in rising order: i = 1 gives second 431 (00:07:11),
            // i = 199 gives 85967 (23:52:47), so the hour never reaches 24.
            const int second = i * 86399 / perday;
            e.hour = second / 3600;
            e.minute = second / 60 % 60;
            e.second = second % 60;
            e.p1 = 1000 + i;
            e.p2 = 1200 + i % 50;
            e.p3 = i % 7;
            entries.push_back(e);
        }
        const std::vector<uint8_t> bytes = encodedayfile(entries);
        // The day number is used directly as a day of November, which holds only while days is at
        // most 30. The temporary stream closes at the end of the statement, so the file is
        // complete before the next one.
        std::ofstream(folder / dayfilename(d, 11, 2026), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

struct spread {
    double median = 0, low = 0, high = 0;
};
// Sorts its own copy, so the caller's run order stays. An even count takes the upper middle value
// (4 runs: the third smallest); an empty list gives zeros.
spread spreadof(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? spread{} : spread{v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // atoi turns text that is no number into 0, which max raises to 1; the same holds for the
    // runs.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!have("nginx") || !have("wrk")) {
        std::fprintf(stderr, "nginx and wrk are needed (apt-get install nginx wrk)\n");
        return 1;
    }
    // The process id keeps two benches running at once out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("dataout_api_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "www");
    process().appdatadir = (dir / "data").string();
    // The name after dev_ must match the serial in pagepath, or the request finds no such device.
    makefolder(dir / "data" / "dev_SK4_20417");
    // A folder at rest, as between two reads of a device: its answers may be kept.
    fs::last_write_time(dir / "data" / "dev_SK4_20417", fs::file_time_type::clock::now() - std::chrono::hours(1));

    webserver server;
    addwebroute(apiroute, true, answerapi, answerapifrommemory);
    if (!server.start(0, "VeltConnect")) return 1;
    while (!server.listening()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Started with port 0, so the real port is asked for only once the server listens.
    const int ours = server.port();

    // The same bytes for nginx, from one answer of ours.
    const std::string reply = testhttp::request(ours, "GET " + pagepath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string page = testhttp::body(reply);
    // With 6000 events a page of 1000 must point to a next one; without this check an error or a
    // short page would be measured.
    if (reply.rfind("HTTP/1.1 200", 0) != 0 || page.find("\"next\"") == std::string::npos) {
        std::fprintf(stderr, "no page: %s\n", reply.substr(0, 300).c_str());
        return 1;
    }
    std::ofstream(dir / "www" / "events.json", std::ios::binary) << page;

    const int nport = freeport();
    // nginx closes a connection after keepalive_requests requests, so the high limit keeps
    // reconnects out of the figures.
    std::ofstream(dir / "nginx.conf") << "worker_processes 1;\npid " << (dir / "nginx.pid").string()
                                      << ";\nerror_log " << (dir / "error.log").string()
                                      << ";\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n"
                                         " sendfile on;\n keepalive_timeout 65;\n keepalive_requests 100000;\n"
                                         " client_body_temp_path "
                                      << (dir / "tmp").string() << ";\n server {\n  listen 127.0.0.1:" << nport
                                      << ";\n  root " << (dir / "www").string() << ";\n }\n}\n";
    const std::string nginx = "nginx -q -p " + dir.string() + " -c " + (dir / "nginx.conf").string();
    // nginx puts itself in the background, so this returns while it keeps serving; the status
    // shows whether it started.
    if (std::system((nginx + " 2>/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Short warm-up of both servers, with the results thrown away.
    bench::wrk(ours, pagepath, 1, 4, 1, true);
    bench::wrk(nport, "/events.json", 1, 4, 1, true);
    std::printf("a page of 1000 events (%zu bytes of JSON), wrk keep-alive, %d s per run, %d runs per cell; "
                "ratio = ours / nginx, median (lowest-highest) (goal >= 0.50)\n",
                page.size(), seconds, runs);
    std::printf("load average before: %s\n", loadavg().c_str());
    std::printf("  %5s %10s %10s %9s %9s %18s\n", "conns", "ours r/s", "nginx r/s", "ours p99", "ngx p99", "ratio");
    for (int conns : {1, 16, 64}) {
        std::vector<double> a, b, ratio, ap99, bp99;
        bool clean = true;
        for (int run = 0; run < runs; ++run) {
            // wrk refuses more threads than connections, hence one thread for one connection and
            // two otherwise. Running the pair back to back lets a change in machine load touch
            // both sides of a ratio.
            const bench::wrkresult x = bench::wrk(ours, pagepath, std::min(2, conns), conns, seconds, true);
            const bench::wrkresult y = bench::wrk(nport, "/events.json", std::min(2, conns), conns, seconds, true);
            a.push_back(x.rps);
            b.push_back(y.rps);
            ap99.push_back(x.p99);
            bp99.push_back(y.p99);
            // A run in which nginx answered nothing counts as ratio 0 instead of dividing by zero.
            ratio.push_back(y.rps > 0 ? x.rps / y.rps : 0);
            clean = clean && x.errors.empty() && x.non2xx == 0;
        }
        // The median of the paired ratios, not the ratio of the medians: ours 10, 20, 30 against
        // 20, 20, 100 gives 0.5, where the medians alone would give 1.
        const spread r = spreadof(ratio);
        std::printf("  %5d %10.0f %10.0f %7.2fms %7.2fms %6.2fx (%.2f-%.2f)%s\n", conns, spreadof(a).median,
                    spreadof(b).median, spreadof(ap99).median, spreadof(bp99).median, r.median, r.low, r.high,
                    clean ? "" : "  (errors or non-2xx replies)");
        std::fflush(stdout);
    }
    // What a page costs when it is not kept: read from the day files and written, in this thread.
    std::vector<double> made;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        eventquery q;
        const std::string json = tablejson(eventstable((dir / "data" / "dev_SK4_20417").string(), q));
        made.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // A different length means this loop timed another page than the one served; it only
        // warns, and the time still counts.
        if (json.size() != page.size()) std::fprintf(stderr, "a made page differs in length\n");
    }
    const spread m = spreadof(made);
    std::printf("a page made afresh (not kept): %.2f ms (%.2f-%.2f), 21 times in one thread\n", m.median, m.low,
                m.high);
    std::printf("load average after: %s\n", loadavg().c_str());
    // Must come before the folder is removed, since nginx finds the process to stop through the
    // pid file in it.
    std::system((nginx + " -s stop 2>/dev/null").c_str());
    server.stop();
    fs::remove_all(dir);
    return 0;
}
