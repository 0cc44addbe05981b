// Password guessing against the server login: how many tries per second get checked, what a
// burst of argon2 checks costs in memory, and how a local client fares meanwhile. Each run
// puts attackers on 1 or 200 client addresses (127.0.1.x), each trying one wrong password
// after another as fast as the server answers, while a local client polls every 20 ms.
//   "in request thread": the check runs in the request thread, as the login did before the guard
//   "guarded":           the server's login guard with its product limits
//
//   build/bench/webui/webui_login_bench [seconds per run]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "integration/webui/httpclient.h"
#include "wrkrun.h"
#include "webui/webevents.h"
#include "webui/webpassword.h"
#include "webui/webresources.h"
#include "webui/webserver.h"
#include "webui/websession.h"

using namespace velt;
using testhttp::residentbytes;
using testhttp::sessionof;

namespace {

constexpr int attackthreads = 16;
constexpr int localpollms = 20;

// Adds up over all runs of the process and is raised from request threads, hence atomic; attack()
// takes the difference from its own start.
std::atomic<uint64_t> directchecks{0};
// The clear password or hash that loginpage checks against. It and direct are plain variables:
// main sets both before it starts a run's server, and nothing writes them while requests are
// served.
std::string setting;
bool direct = false;

// The login page: a try starts a check (or, direct, does it at once); the timer asks for its outcome.
void loginpage(const webevent& e) {
    // attack() searches the replies for these step: words, so the texts in both places must change
    // together.
    auto show = [&](const char* step) { e.session->page.settext("loginmessage", std::string("step:") + step); };
    if (e.code == evpressed && e.name == "weblogin") {
        std::string entered;
        e.session->page.gettext("webpassword", entered);
        if (direct) {
            // The request is held until the check is over and its reply already carries the
            // outcome, so the attacker has nothing to poll for and goes straight on to its next
            // guess.
            ++directchecks;
            show(checkwebpassword(entered, setting) ? "right" : "wrong");
            return;
        }
        loginstate st = e.session->startlogin(entered, setting);
        // Every step but checking is shown as refused; attack() then does not mark the attacker as
        // pending, and its next turn is a new try instead of a poll.
        show(st.step == loginstep::checking ? "checking" : "refused");
    } else if (e.code == evtimer && e.name == "loginmessage") {
        loginstate st = e.session->loginprogress();
        // Right and wrong both end the wait. While the check is still out the message stays as it
        // is, so the attacker polls again.
        if (st.step == loginstep::right || st.step == loginstep::wrong) show("done");
    }
}

std::string get(int port, const std::string& target, const std::string& from) {
    return testhttp::request(port, "GET /" + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n", from);
}

struct result {
    double checkedpersecond = 0, triespersecond = 0;
    double localp50 = 0, localp99 = 0;
    long localfailed = 0, localok = 0;
    double peakmb = 0;
};

// Runs one load: attacker threads and a memory sampler work in the background while the calling
// thread plays the local client and so sets the length of the run. The try count and the peak are
// read after those threads are joined.
result attack(int port, webserver& server, int addresses, int seconds) {
    std::atomic<bool> go{true};
    std::atomic<uint64_t> tries{0};
    const uint64_t checkedbefore = direct ? directchecks.load() : server.login().stats().checked;
    std::vector<std::thread> threads;
    for (int t = 0; t < attackthreads; ++t)
        threads.emplace_back([&, t] {
            // This thread's addresses, each with its session and whether a check is out.
            struct attacker {
                std::string from, id;
                bool pending = false;
            };
            std::vector<attacker> mine;
            // Deals the addresses out by stride: with 200, threads 0 to 7 get 13 each and threads
            // 8 to 15 get 12. With one address thread 0 alone has work and the others return
            // below.
            for (int a = t; a < addresses; a += attackthreads) {
                attacker x{"127.0.1." + std::to_string(1 + a), {}};
                x.id = sessionof(testhttp::body(get(port, "index.cgi", x.from)));
                mine.push_back(x);
            }
            if (mine.empty()) return;
            // Several attackers share an address when there are fewer addresses than threads.
            size_t next = 0;
            while (go) {
                attacker& x = mine[next++ % mine.size()];
                std::string base = "index.cgi?sessionid=" + x.id + "&w=";
                // A waiting attacker costs one poll per turn and the thread moves on, so one
                // thread can have a check out for each of its addresses.
                if (x.pending) {
                    if (get(port, base + "timer", x.from).find("step:done") != std::string::npos) x.pending = false;
                    continue;
                }
                get(port, base + "li_webpassword:guess" + std::to_string(tries.load()), x.from);
                std::string r = get(port, base + "btn_weblogin", x.from);
                // Refused tries count too, so tries/s can exceed checked/s.
                ++tries;
                x.pending = r.find("step:checking") != std::string::npos;
            }
        });
    std::vector<double> latencies;
    std::atomic<size_t> peak{0};
    std::thread sampler([&] {
        while (go) {
            peak = std::max(peak.load(), residentbytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    result r;
    const size_t base = residentbytes();
    std::string local = sessionof(testhttp::body(get(port, "index.cgi", "")));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        auto t0 = std::chrono::steady_clock::now();
        std::string reply = get(port, "index.cgi?sessionid=" + local + "&w=timer", "");
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (reply.find(" 200 OK") != std::string::npos) ++r.localok;
        else ++r.localfailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(localpollms));
    }
    // The time really taken, not the seconds asked for: the last poll and its pause can run past
    // the end.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    go = false;
    for (auto& t : threads) t.join();
    sampler.join();
    const uint64_t checked = (direct ? directchecks.load() : server.login().stats().checked) - checkedbefore;
    r.checkedpersecond = double(checked) / took;
    r.triespersecond = double(tries) / took;
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        // With 500 samples p50 is index 250 and p99 index 495 of the sorted list; with a single
        // sample both are index 0.
        r.localp50 = latencies[latencies.size() / 2];
        r.localp99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    // The sizes are unsigned, so a peak below the base must give 0 and not wrap round.
    r.peakmb = double(peak > base ? peak - base : 0) / (1024 * 1024);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    running = true;
    addwebresource("frame.txt", "#object_page\n");
    addwebresource("menu.txt", "#menu=home,|Start|\n");
    addwebresource("page_home.txt", "#text_status,default=idle\n");
    // loginpage looks for these three names, and attack() puts webpassword and weblogin into its
    // requests; a rename has to reach all of them.
    addwebresource("page_homepi.txt", "#lineinput_webpassword,password\n#button_weblogin,Login\n#text_loginmessage,cyclic=200\n");
    setwebeventhandler(loginpage);

    // The README's recipe: argon2id, 64 MB, 3 passes.
    const std::string argon2 = bench::run("printf %s 'the password' | argon2 0123456789abcdef -id -t 3 -m 16 -p 1 -e");
    // The hash ends at the first line break, which must not become part of the setting. If the
    // command prints nothing the value stays empty, and the loop below skips that setting.
    const std::string hashes[][2] = {{"clear", "the password"},
                                     {"argon2id 64 MB", argon2.substr(0, argon2.find_first_of("\r\n"))}};
    std::printf("%d s per run, %d attacker threads; a local client polls every %d ms\n", seconds, attackthreads,
                localpollms);
    std::printf("%-16s %-18s %5s %10s %10s %9s %9s %7s %9s\n", "setting", "login", "addrs", "tries/s", "checked/s",
                "local p50", "local p99", "failed", "peak MB");
    for (const auto& [name, value] : hashes) {
        setting = value;
        if (setting.empty()) {
            std::printf("%-16s (no argon2 tool: apt-get install argon2)\n", name.c_str());
            continue;
        }
        for (bool d : {true, false})
            for (int addresses : {1, 200}) {
                direct = d;
                webserver server;
                const int port = testhttp::startserver(server);
                if (!port) return 1;
                result r = attack(port, server, addresses, seconds);
                // The stop has to wait until attack() returns: its threads need answers until they
                // are joined, and it reads the guard's counters from this server.
                server.stop();
                std::printf("%-16s %-18s %5d %10.1f %10.2f %9.2f %9.2f %7ld %9.0f\n", name.c_str(),
                            d ? "in request thread" : "guarded", addresses, r.triespersecond, r.checkedpersecond,
                            r.localp50, r.localp99, r.localfailed, r.peakmb);
            }
    }
    return 0;
}
