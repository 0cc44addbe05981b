// Web server load while it is attacked: wrk with 200 connections on a small file and on "/"
// (a new session per request), while 500 idle sockets and 50 slow senders stay attached and a
// good client keeps asking. The server runs with its product limits (64 connections per
// address: wrk's 200 share one address, the attackers spread over several).
//
//   build/bench/webui/webui_attack_bench [seconds per run]
// Needs wrk (Debian package).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "wrkrun.h"
#include "webui/webresources.h"
#include "webui/webserver.h"

using namespace velt;
using bench::wrk;
using bench::wrkresult;

namespace {

// Measures the server's throughput first undisturbed and then with hundreds of extra connections
// held open against it. One background thread keeps those connections attached, a second sends
// ordinary requests and counts the answers, and main runs wrk meanwhile. The threads share only
// atomic flags and counters with main, which copies the results before the helpers' destructors
// stop and join them. The exit status depends on the ordinary client alone, not on the wrk
// figures.
constexpr int idlesockets = 500;
constexpr int slowsenders = 50;
constexpr int peraddress = 50;  // attackers per source address, under the server's share
constexpr size_t smallbytes = 512;

std::string address(int base, int i) { return "127.0.0." + std::to_string(base + i / peraddress); }

// Keeps idle sockets and slow senders attached: whatever the server closes is opened again.
struct attackers {
    int port;
    std::vector<platform::socket> idle, slow;
    std::atomic<bool> go{true};
    // Counts connection attempts, successful or not. The first pass makes 550 of them and so
    // brings the counter to 0.
    std::atomic<long> reopened{-(idlesockets + slowsenders)};  // the first openings are no reopenings
    std::thread worker;

    // The sockets start out invalid, which closed() reports as closed, so the first pass of loop()
    // opens them all. The thread starts in the body, after the members it uses are initialized.
    explicit attackers(int p) : port(p), idle(idlesockets), slow(slowsenders) {
        worker = std::thread([this] { loop(); });
    }
    ~attackers() {
        // The flag is read once per pass, so join waits for the current pass to finish. The
        // sockets are destroyed only after that, when the thread no longer uses them.
        go = false;
        worker.join();
    }
    static bool closed(platform::socket& s) {
        if (!s.valid()) return true;
        std::string sink;
        // Never blocks: a socket with nothing to read counts as open. A readable one may hold data
        // or the end of the stream, and only the read tells which; any data is thrown away.
        if (!platform::pollone(s, platform::pollread, 0)) return false;
        auto r = s.recvsome(sink, 4096);
        return r.status == platform::ioresult::closed || r.status == platform::ioresult::error;
    }
    void loop() {
        auto nextbyte = std::chrono::steady_clock::now();
        while (go) {
            for (int i = 0; i < idlesockets; ++i)
                if (closed(idle[size_t(i)])) {
                    idle[size_t(i)] = testhttp::connectto(port, address(10, i));
                    ++reopened;
                }
            // Decided once per pass, so the slow senders share one beat. A socket opened in this
            // pass gets its request head instead of the extra byte.
            bool tick = std::chrono::steady_clock::now() >= nextbyte;
            for (int i = 0; i < slowsenders; ++i) {
                platform::socket& s = slow[size_t(i)];
                if (closed(s)) {
                    s = testhttp::connectto(port, address(30, i));
                    // Ends after a header line without the blank line that would finish the head,
                    // so the server keeps waiting for more.
                    if (s.valid()) s.sendall("GET /index.cgi HTTP/1.1\r\nHost: localhost\r\n", 500);
                    ++reopened;
                } else if (tick) {
                    s.sendall("X", 100);  // one byte a second: the head never ends
                }
            }
            // Advances from the due time, not from now, so the delay of a pass does not add up;
            // after a long pass the next ones tick at once until they catch up.
            if (tick) nextbyte += std::chrono::seconds(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

// A good client from its own address: one small request every 50 ms.
struct goodclient {
    int port;
    std::atomic<bool> go{true};
    std::atomic<long> ok{0}, failed{0};
    std::atomic<double> worstms{0};
    std::thread worker;

    explicit goodclient(int p) : port(p) {
        worker = std::thread([this] {
            while (go) {
                auto t0 = std::chrono::steady_clock::now();
                std::string r = testhttp::request(port, "GET /small.png HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.50");
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                // Expects a 1.0 status line although the request says 1.1. Any other reply, an
                // empty one included, counts as failed.
                if (r.rfind("HTTP/1.0 200 OK", 0) == 0) ++ok;
                else ++failed;
                // Only this thread writes worstms, so a separate compare and store is enough.
                // Failed requests count towards it too.
                if (ms > worstms) worstms = ms;
                // The pause starts after the reply, so a reply that takes 200 ms makes the
                // interval 250 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~goodclient() {
        go = false;
        worker.join();
    }
};

// The column widths must match those of the heading that main prints.
void print(const char* what, const wrkresult& r) {
    std::printf("  %-34s %9.0f %9.3f %9.3f %10ld %8ld  %s\n", what, r.rps, r.p50, r.p99, r.requests, r.non2xx,
                r.errors.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The two 64-connection runs last a third of this plus one second: 30 gives runs of 11, 30, 30
    // and 11 s.
    int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "wrk is needed (apt-get install wrk)\n");
        return 1;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("webui_attack_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    process().appdatadir = dir.string();
    addwebresource("small.png", std::string(smallbytes, 'p'));
    addwebresource("frame.txt", "#object_page\n");
    addwebresource("menu.txt", "#menu=home,|Start|\n");
    addwebresource("page_home.txt", "#text_status,default=idle\n");

    webserver server;
    int port = testhttp::startserver(server);
    if (!port) return 1;

    std::printf("wrk -t4, Connection: close, %d s per run; server limits: %zu connections per address\n", seconds,
                server.limits().connectionsperaddress);
    std::printf("  %-34s %9s %9s %9s %10s %8s  %s\n", "", "req/s", "p50 ms", "p99 ms", "answered", "non-2xx",
                "wrk socket errors");
    // The baseline: the last run below repeats it with the same settings, so the two rows compare
    // directly.
    print("small file, 64 conns, no attack", wrk(port, "/small.png", 4, 64, seconds / 3 + 1));

    long good = 0, bad = 0;
    double worst = 0;
    long reopened = 0;
    {
        attackers a(port);
        // Gives the idle and slow connections time to attach before anything is measured.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Declared second, so it is destroyed first: the ordinary client stops while the other
        // connections are still held.
        goodclient g(port);
        print("small file, 200 conns, attacked", wrk(port, "/small.png", 4, 200, seconds));
        print("\"/\" (new session), 200, attacked", wrk(port, "/", 4, 200, seconds));
        print("small file, 64 conns, attacked", wrk(port, "/small.png", 4, 64, seconds / 3 + 1));
        good = g.ok;
        bad = g.failed;
        worst = g.worstms;
        reopened = a.reopened;
        // Read inside the block, because the held connections go away at its end.
        std::printf("attached during the runs: %zu connections (500 idle + 50 slow + wrk's share)\n",
                    server.connectioncount());
    }
    std::printf("good client (127.0.0.50, every 50 ms): %ld answered, %ld failed, slowest %.1f ms\n", good, bad, worst);
    std::printf("attackers reopened %ld times (slow senders closed by the 30 s head deadline)\n", reopened);
    std::printf("sessions held after the \"/\" run: %zu (200 per address)\n", server.sessioncount());
    server.stop();
    std::filesystem::remove_all(dir);
    // Requires at least one answer as well as no failures, so a client that never got a request
    // through does not pass.
    return bad == 0 && good > 0 ? 0 : 1;
}
