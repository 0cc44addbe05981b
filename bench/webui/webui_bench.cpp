// Web server speed, side by side with nginx (one worker, sendfile, keep-alive) in one run:
//  1. a 4 KB file of the data folder and an embedded file of the same bytes, fetched by wrk
//     with 1, 50 and 64 connections (64: the server's bound per client address), kept alive
//     and with "Connection: close": requests per second and p99 latency, for our server and
//     for nginx serving the same bytes, and their ratios. Every cell runs `runs` times, ours
//     and nginx's in turn; the table shows the medians and the spread (lowest-highest) of the
//     ratios. Then 200 connections from four addresses (the fair form of many clients);
//  2. timer polls of 50 sessions, each polling every 200 ms: p50 and p99 latency;
//  3. the resident memory of this process (server and bench) before and after the load.
//
//   build/bench/webui/webui_bench [seconds per run] [runs]
//   build/bench/webui/webui_bench serve SECONDS   (only our server with the bench's files, for a
//                                                  profiler: prints the port, stops after SECONDS)
// Needs nginx and wrk (Debian packages); installs them with apt-get when missing and allowed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "wrkrun.h"
#include "webui/webevents.h"
#include "webui/webresources.h"
#include "webui/webserver.h"
#include "webui/websession.h"

using namespace velt;
namespace fs = std::filesystem;

namespace {

constexpr int pollsessions = 50;
constexpr int pollintervalms = 200;
constexpr size_t filebytes = 4096;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

int freeport() {
    auto l = platform::tcplisten(0, "127.0.0.1");
    return l.sock ? l.sock->localport() : 0;
}

bench::wrkresult wrk(int port, const std::string& path, int seconds) { return bench::wrk(port, path, 2, 32, seconds); }

// This process's resident memory in KB (VmRSS).
long rsskb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const bool serveonly = argc > 2 && std::string(argv[1]) == "serve";
    int seconds = argc > 1 ? std::atoi(argv[serveonly ? 2 : 1]) : 5;
    const int runs = !serveonly && argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!serveonly && (!have("nginx") || !have("wrk"))) {
        std::system("sudo -n true 2>/dev/null && sudo apt-get install -y -qq nginx wrk >/dev/null 2>&1 || "
                    "apt-get install -y -qq nginx wrk >/dev/null 2>&1");
        if (!have("nginx") || !have("wrk")) {
            std::fprintf(stderr, "nginx and wrk are needed (apt-get install nginx wrk)\n");
            return 1;
        }
    }
    fs::path dir = fs::temp_directory_path() / ("webui_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "www");
    fs::create_directories(dir / "data");
    process().appdatadir = (dir / "data").string();

    std::string bytes(filebytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 + 7);
    addwebresource("bench.png", bytes);
    std::ofstream(dir / "www" / "bench.png", std::ios::binary) << bytes;
    std::ofstream(dir / "www" / "data4k.png", std::ios::binary) << bytes;
    std::ofstream(dir / "data" / "data4k.png", std::ios::binary) << bytes;
    // A file that has rested, as the data folder's pictures have: the cache may keep it.
    fs::last_write_time(dir / "data" / "data4k.png", fs::file_time_type::clock::now() - std::chrono::hours(1));
    addwebresource("frame.txt", "#object_page\n");
    addwebresource("menu.txt", "#menu=home,|Start|\n");
    addwebresource("page_home.txt", "#text_status,default=idle\n");
    setwebeventhandler([](const webevent& e) {
        if (e.code == evfirstrequest) e.session->timerinterval = pollintervalms;
    });

    webserver server;
    if (!server.start(0, "Velt-Connect")) return 1;
    while (!server.listening()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int ours = server.port();
    const long rssidle = rsskb();
    if (serveonly) {
        std::printf("port %d: /data4k.png (data folder), /bench.png (embedded)\n", ours);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        server.stop();
        fs::remove_all(dir);
        return 0;
    }

    int nport = freeport();
    std::ofstream(dir / "nginx.conf") << "worker_processes 1;\npid " << (dir / "nginx.pid").string()
                                      << ";\nerror_log " << (dir / "error.log").string()
                                      << ";\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n"
                                         " sendfile on;\n keepalive_timeout 65;\n keepalive_requests 1000;\n client_body_temp_path "
                                      << (dir / "tmp").string() << ";\n server {\n  listen 127.0.0.1:" << nport
                                      << ";\n  root " << (dir / "www").string() << ";\n }\n}\n";
    std::string nginx = "nginx -q -p " + dir.string() + " -c " + (dir / "nginx.conf").string();
    if (std::system((nginx + " 2>/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Warm both, then alternate cell by cell so that both see the same machine.
    wrk(ours, "/bench.png", 1);
    wrk(nport, "/bench.png", 1);
    std::printf("%zu-byte file, wrk -t2, %d s per run, %d runs per cell; ratio = ours / nginx, median "
                "(lowest-highest) (goal: req/s >= 1.00, p99 <= 1.50 in every cell)\n", filebytes, seconds, runs);
    std::printf("  %-13s %5s %-10s %10s %10s %9s %9s %18s %18s\n", "file", "conns", "mode", "ours r/s", "nginx r/s",
                "ours p99", "ngx p99", "r/s", "p99");
    int met = 0, cells = 0;
    struct spread {
        double median = 0, low = 0, high = 0;
    };
    auto spreadof = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? spread{} : spread{v[v.size() / 2], v.front(), v.back()};
    };
    auto cell = [&](const char* what, int conns, bool keep, bool counted, auto measure) {
        std::vector<double> ours, theirs, oursp99, theirsp99, rate, tail;
        bool clean = true;
        for (int run = 0; run < runs; ++run) {
            const auto [a, b] = measure();
            ours.push_back(a.rps);
            theirs.push_back(b.rps);
            oursp99.push_back(a.p99);
            theirsp99.push_back(b.p99);
            rate.push_back(b.rps > 0 ? a.rps / b.rps : 0);
            tail.push_back(b.p99 > 0 ? a.p99 / b.p99 : 0);
            clean = clean && a.errors.empty() && a.non2xx == 0;
        }
        const spread r = spreadof(rate), t = spreadof(tail);
        if (counted) {
            ++cells;
            if (r.median >= 1.0 && t.median <= 1.5) ++met;
        }
        std::printf("  %-13s %5d %-10s %10.0f %10.0f %7.3fms %7.3fms %5.2fx (%.2f-%.2f) %5.2fx (%.2f-%.2f)%s\n", what,
                    conns, keep ? "keep-alive" : "close", spreadof(ours).median, spreadof(theirs).median,
                    spreadof(oursp99).median, spreadof(theirsp99).median, r.median, r.low, r.high, t.median, t.low,
                    t.high, clean ? "" : "  (errors or non-2xx replies)");
        std::fflush(stdout);
    };
    for (const auto& [what, path] : {std::pair<const char*, const char*>{"data folder", "/data4k.png"},
                                     {"embedded", "/bench.png"}})
        for (int conns : {1, 50, 64})
            for (bool keep : {true, false})
                cell(what, conns, keep, true, [&, path = path] {
                    const bench::wrkresult a = bench::wrk(ours, path, std::min(2, conns), conns, seconds, keep);
                    const bench::wrkresult b = bench::wrk(nport, path, std::min(2, conns), conns, seconds, keep);
                    return std::pair{a, b};
                });
    std::printf("  goal met in %d of %d cells\n", met, cells);
    const long rsscells = rsskb();

    // One client address may hold 64 connections (the rest are closed at once). Many clients:
    // 200 connections from four addresses (the data folder is for local pages only, which come
    // from 127.0.0.1, so only the embedded file can be asked for from other addresses).
    std::printf("many clients:\n");
    for (bool keep : {true, false})
        cell("embedded, 4 a", 200, keep, false, [&] {
            const bench::wrkresult a = bench::wrkfrom(VELT_BINDSHIM, 4, 11, ours, "/bench.png", 200, seconds, keep);
            const bench::wrkresult b = bench::wrkfrom(VELT_BINDSHIM, 4, 11, nport, "/bench.png", 200, seconds, keep);
            return std::pair{a, b};
        });
    std::system((nginx + " -s stop 2>/dev/null").c_str());

    // Timer polls: 50 sessions, each polling every 200 ms.
    std::vector<std::vector<double>> lat(pollsessions);
    std::vector<std::thread> clients;
    std::atomic<bool> go{true};
    for (int i = 0; i < pollsessions; ++i)
        clients.emplace_back([&, i] {
            std::string page = testhttp::body(testhttp::request(ours, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
            size_t at = page.find("var sessionid='");
            if (at == std::string::npos) return;
            std::string id = page.substr(at + 15, page.find('\'', at + 15) - at - 15);
            std::string req = "GET /index.cgi?sessionid=" + id + "&w=timer&random=1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
            auto next = std::chrono::steady_clock::now();
            while (go) {
                next += std::chrono::milliseconds(pollintervalms);
                auto t0 = std::chrono::steady_clock::now();
                std::string r = testhttp::request(ours, req);
                auto t1 = std::chrono::steady_clock::now();
                if (r.find("code") != std::string::npos)
                    lat[size_t(i)].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                std::this_thread::sleep_until(next);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds * 2));
    go = false;
    for (auto& t : clients) t.join();
    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    std::printf("timer polls: %d sessions every %d ms, %zu polls in %d s\n", pollsessions, pollintervalms, all.size(),
                seconds * 2);
    std::printf("  p50 %.3f ms, p99 %.3f ms, %.2fx the goal of 5 ms\n", percentile(all, 0.5), percentile(all, 0.99),
                percentile(all, 0.99) / 5.0);
    const long rssafter = rsskb();
    std::printf("resident memory of the process: idle %.1f MB, after the cells %.1f MB, after all the load "
                "(200 connections at once from four addresses, timer polls) %.1f MB\n",
                rssidle / 1024.0, rsscells / 1024.0, rssafter / 1024.0);

    server.stop();
    fs::remove_all(dir);
    return 0;
}
