// Remote clients that try to lock the local user out or to fill the memory, as the attacks
// were found: 1,000 idle connections from 16 addresses (127.0.0.x, 64 each), and 40,000
// sessions opened before a login from 200 addresses. Meanwhile a local client polls its
// session every 10 ms on a fresh connection; its answered requests, their p99 and the
// server's memory (resident, above the start) are printed. "no budgets" runs the same with
// the budgets switched off (no local share, no shrinking shares, no cap on sessions before
// the login, their long life), as the server was.
//
//   build/bench/webui/webui_flood_bench [seconds per run] [sessions]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "webui/webresources.h"
#include "webui/webserver.h"

using namespace velt;
using testhttp::residentbytes;
using testhttp::sessionof;

namespace {

constexpr int floodaddresses = 16;
constexpr int floodconnections = 1000;
constexpr int sessionaddresses = 200;
constexpr int sessionthreads = 16;
constexpr int localpollms = 10;

std::string get(int port, const std::string& target, const std::string& from = "") {
    return testhttp::request(port, "GET /" + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n", from);
}

// The local user: one poll of its session every 10 ms, each on a new connection.
struct localclient {
    int port;
    std::string id;
    std::atomic<bool> go{true};
    long ok = 0, failed = 0;
    std::vector<double> ms;
    std::thread worker;

    explicit localclient(int p) : port(p) {
        id = sessionof(testhttp::body(get(port, "index.cgi")));
        worker = std::thread([this] {
            while (go) {
                auto t0 = std::chrono::steady_clock::now();
                std::string r = get(port, "index.cgi?sessionid=" + id + "&w=timer");
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (r.find(" 200 OK\r\n") != std::string::npos) ++ok;
                else ++failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(localpollms));
            }
        });
    }
    void finish() {
        go = false;
        worker.join();
    }
    double p99() {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
};

webserverlimits nobudgets() {
    webserverlimits l;
    l.localconnections = 0;
    l.leastperaddress = l.connectionsperaddress;
    l.prologinsessions = size_t(1) << 30;
    l.prologinidlems = sessionidlems;
    return l;
}

void print(const char* attack, const char* limits, localclient& c, double mb, const std::string& extra) {
    std::printf("%-30s %-11s %8ld %7ld %9.2f %9.0f  %s\n", attack, limits, c.ok, c.failed, c.p99(), mb, extra.c_str());
}

void connectionflood(const webserverlimits& limits, const char* name, int seconds) {
    webserver server;
    server.setlimits(limits);
    const int port = testhttp::startserver(server);
    if (!port) return;
    const size_t base = residentbytes();
    std::vector<platform::socket> held;
    for (int i = 0; i < floodconnections; ++i)
        held.push_back(testhttp::connectto(port, "127.0.0." + std::to_string(10 + i % floodaddresses)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t attached = server.connectioncount();
    localclient local(port);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    local.finish();
    const size_t now = residentbytes();
    const double mb = double(now - std::min(base, now)) / (1 << 20);
    print("1000 idle conns, 16 addresses", name, local, mb, std::to_string(attached) + " connections held");
    server.stop();
}

void sessionflood(const webserverlimits& limits, const char* name, int sessions) {
    webserver server;
    server.setlimits(limits);
    const int port = testhttp::startserver(server);
    if (!port) return;
    const size_t base = residentbytes();
    localclient local(port);
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    size_t peak = 0;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak, residentbytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < sessionthreads; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < sessions; i = next++)
                get(port, "index.cgi", "127.0.1." + std::to_string(1 + i % sessionaddresses));
        });
    for (auto& t : threads) t.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    local.finish();
    sampling = false;
    sampler.join();
    const double mb = double(peak - std::min(base, peak)) / (1 << 20);
    char extra[160];
    std::snprintf(extra, sizeof extra, "%zu sessions kept, %.0f sessions/s", server.sessioncount(), sessions / took);
    print((std::to_string(sessions) + " sessions, 200 addresses").c_str(), name, local, mb, extra);
    server.stop();
}

}  // namespace

// Each run in a process of its own, so that its memory is its own.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 40000;
    if (argc <= 3) {
        std::printf("the local client polls every %d ms on a new connection; the pages are the program's own "
                    "templates; memory: resident above the start (peak)\n",
                    localpollms);
        std::printf("%-30s %-11s %8s %7s %9s %9s\n", "attack", "limits", "answered", "failed", "p99 ms", "MB");
        std::fflush(stdout);
        for (const char* run : {"connections0", "connections1", "sessions0", "sessions1"}) {
            const std::string command = std::string(argv[0]) + " " + std::to_string(seconds) + " " +
                                        std::to_string(sessions) + " " + run;
            if (std::system(command.c_str()) != 0) return 1;
        }
        return 0;
    }
    running = true;
    addwebresourcefolder(VELT_RESOURCES);
    const std::string run = argv[3];
    const bool budgets = run.back() == '1';
    const webserverlimits limits = budgets ? webserverlimits{} : nobudgets();
    const char* name = budgets ? "budgets" : "no budgets";
    if (run.rfind("connections", 0) == 0) connectionflood(limits, name, seconds);
    else sessionflood(limits, name, budgets ? sessions : std::min(sessions, 10000));
    return 0;
}
