// The program's processes beside their peers, in turn in one run:
//   - `veltconnect --version` and `veltconnect export --help` beside `nginx -t` (CPU, peak RSS);
//   - the service (`--no-window`) from its start to its first answered request, and its
//     resident memory when idle after it, beside nginx (master and one worker) doing the same;
//   - a one-day PDF export beside qpdf's rewrite of the file it wrote.
// Each cell runs A and B alternately; it prints medians with [min, max] over the runs and the
// median of the pairwise ratios A/B, and the goals each figure is held against.
//
// usage: startup_bench [RUNS] [PROGRAM]   (default 7 runs of the program built beside)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/reports/benchdevice.h"

namespace {

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

constexpr int dayevents = 1500;        // a busy day: about 30 pages of protocol
constexpr int idlesettlems = 1000;     // how long the server idles before its memory is read
constexpr int answerdeadlinems = 10000;
const char serial[] = "SK4-BENCH";

struct runfigures {
    double wallms = 0;
    double cpums = 0;
    double rssmb = 0;  // peak (whole runs) or idle resident memory (servers)
    bool ok = false;
};

double msince(clk::time_point t0) { return std::chrono::duration<double, std::milli>(clk::now() - t0).count(); }

double cpumsof(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// One whole run of a command: wall time, CPU time and peak memory of the finished process.
runfigures runonce(const std::vector<std::string>& args) {
    runfigures f;
    const auto t0 = clk::now();
    const pid_t pid = spawn(args);
    int status = 0;
    rusage use {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return f;
    f.wallms = msince(t0);
    f.cpums = cpumsof(use);
    f.rssmb = use.ru_maxrss / 1024.0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

int freeport() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// One GET / on 127.0.0.1:port read to its end; true for a 200 answer.
bool answered(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return false;
    }
    const char request[] = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::string reply;
    if (send(s, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1)) {
        char buf[8192];
        pollfd p {s, POLLIN, 0};
        while (poll(&p, 1, answerdeadlinems) == 1) {
            const ssize_t n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, size_t(n));
        }
    }
    close(s);
    return reply.rfind("HTTP/1.", 0) == 0 && reply.find(" 200 ") == 8;
}

long rsskbof(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The process and the children it forked (nginx's worker).
long treersskb(pid_t pid) {
    long kb = rsskbof(pid);
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child;
    while (f >> child) kb += rsskbof(child);
    return kb;
}

// CPU time in ms the process and its children have used so far: the sum of their threads'
// run times (schedstat counts nanoseconds; rusage would wait for the end).
double treecpums(pid_t pid) {
    double ns = 0;
    std::vector<pid_t> pids {pid};
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t c; children >> c;) pids.push_back(c);
    for (pid_t p : pids) {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            std::ifstream f(task.path() / "schedstat");
            double run = 0;
            if (f >> run) ns += run;
        }
    }
    return ns / 1e6;
}

// A server from its start to its first answered request (wall time, and the CPU time it took);
// then its resident memory after a second of idling; then it is stopped with SIGTERM.
runfigures serveonce(const std::function<std::vector<std::string>(int)>& command) {
    runfigures f;
    const int port = freeport();
    const auto t0 = clk::now();
    const pid_t pid = spawn(command(port));
    if (pid < 0) return f;
    while (msince(t0) < answerdeadlinems) {
        if (answered(port)) {
            f.wallms = msince(t0);
            f.cpums = treecpums(pid);
            f.ok = true;
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return f;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(idlesettlems));
    f.rssmb = treersskb(pid) / 1024.0;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

struct spread {
    double median = 0, min = 0, max = 0;
};

spread spreadof(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

std::string shown(const spread& s, const char* unit) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%7.2f %s [%.2f, %.2f]", s.median, unit, s.min, s.max);
    return buf;
}

enum class measure { cpu, wall, rss };

double pick(const runfigures& f, measure m) {
    return m == measure::cpu ? f.cpums : m == measure::wall ? f.wallms : f.rssmb;
}

// Runs a and b alternately; prints each measure's medians and the median of the ratios a/b.
// `goals` holds an upper bound per measure (0: none).
void cell(const char* name, int runs, const std::function<runfigures()>& a, const std::function<runfigures()>& b,
          const char* bname, std::vector<std::pair<measure, double>> shownmeasures) {
    std::vector<runfigures> as, bs;
    a(), b();  // warm the page cache
    for (int i = 0; i < runs; ++i) {
        as.push_back(a());
        bs.push_back(b());
    }
    bool ok = std::all_of(as.begin(), as.end(), [](const runfigures& f) { return f.ok; }) &&
              std::all_of(bs.begin(), bs.end(), [](const runfigures& f) { return f.ok; });
    std::printf("%s%s\n", name, ok ? "" : "  (A RUN FAILED)");
    for (const auto& [m, goal] : shownmeasures) {
        std::vector<double> va, vb, ratio;
        for (int i = 0; i < runs; ++i) {
            va.push_back(pick(as[size_t(i)], m));
            vb.push_back(pick(bs[size_t(i)], m));
            ratio.push_back(vb.back() > 0 ? va.back() / vb.back() : 0);
        }
        const char* unit = m == measure::rss ? "MB" : "ms";
        const char* what = m == measure::cpu ? "cpu " : m == measure::wall ? "wall" : "rss ";
        const spread sa = spreadof(va), sb = spreadof(vb), sr = spreadof(ratio);
        char goaltext[64] = "";
        if (goal > 0) std::snprintf(goaltext, sizeof goaltext, "  goal < %g %s: %s", goal, unit, sa.median < goal ? "met" : "MISSED");
        std::printf("  %s  ours %s  %-10s %s  ratio %.2f [%.2f, %.2f]%s\n", what, shown(sa, unit).c_str(), bname,
                    shown(sb, unit).c_str(), sr.median, sr.min, sr.max, goaltext);
    }
}

// A ratio goal on a cell's measure: runs a and b alternately and checks median(a/b) <= most.
void ratiocell(const char* name, int runs, const std::function<runfigures()>& a, const std::function<runfigures()>& b,
               const char* bname, double most) {
    std::vector<double> va, vb, ca, cb, rw, rc;
    a(), b();
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const runfigures x = a(), y = b();
        ok = ok && x.ok && y.ok;
        va.push_back(x.wallms), vb.push_back(y.wallms), ca.push_back(x.cpums), cb.push_back(y.cpums);
        rw.push_back(x.wallms / y.wallms), rc.push_back(x.cpums / std::max(0.001, y.cpums));
    }
    std::printf("%s%s\n", name, ok ? "" : "  (A RUN FAILED)");
    const spread w = spreadof(rw), c = spreadof(rc);
    std::printf("  wall  ours %s  %-10s %s  ratio %.2f [%.2f, %.2f]  goal <= %gx: %s\n", shown(spreadof(va), "ms").c_str(),
                bname, shown(spreadof(vb), "ms").c_str(), w.median, w.min, w.max, most, w.median <= most ? "met" : "MISSED");
    std::printf("  cpu   ours %s  %-10s %s  ratio %.2f [%.2f, %.2f]\n", shown(spreadof(ca), "ms").c_str(), bname,
                shown(spreadof(cb), "ms").c_str(), c.median, c.min, c.max);
}

bool have(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    const std::string program = argc > 2 ? argv[2] : VELT_PROGRAM;
    if (!have("nginx") || !have("qpdf")) {
        std::fprintf(stderr, "nginx and qpdf are needed (apt-get install nginx qpdf)\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("velt_startup_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "www");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "www" / "index.html") << "<html><body>nginx</body></html>\n";
    const std::string datadir = (dir / "data").string();
    velt::bench::writebenchdevice(datadir, serial, 1, dayevents);

    // nginx as a light server is set up: one worker, no access log, in the foreground.
    auto nginxconf = [&](int port) {
        const fs::path conf = dir / ("nginx_" + std::to_string(port) + ".conf");
        std::ofstream(conf) << "worker_processes 1;\ndaemon off;\npid " << (dir / ("nginx_" + std::to_string(port) + ".pid")).string()
                            << ";\nerror_log " << (dir / "error.log").string()
                            << ";\nevents { worker_connections 64; }\nhttp {\n access_log off;\n client_body_temp_path "
                            << (dir / "tmp").string() << ";\n server {\n  listen 127.0.0.1:" << port << ";\n  root "
                            << (dir / "www").string() << ";\n }\n}\n";
        return conf.string();
    };
    const std::string testconf = nginxconf(freeport());
    const std::vector<std::string> nginxtest = {"nginx", "-t", "-q", "-e", (dir / "error.log").string(),
                                                "-p", dir.string(), "-c", testconf};

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("%s\n%u cores, load %s; %d runs per cell, ours and the peer in turn; median [min, max]\n\n",
                program.c_str(), std::thread::hardware_concurrency(), load.c_str(), runs);

    auto peer = [&] { return runonce(nginxtest); };
    cell("veltconnect --version   vs nginx -t", runs, [&] { return runonce({program, "--version"}); }, peer, "nginx -t",
         {{measure::cpu, 10}, {measure::rss, 10}});
    cell("veltconnect export --help   vs nginx -t", runs, [&] { return runonce({program, "export", "--help"}); }, peer,
         "nginx -t", {{measure::cpu, 10}, {measure::rss, 10}});

    int served = 0;
    auto ours = [&](int port) {
        const fs::path data = dir / ("serve" + std::to_string(served++));
        fs::create_directories(data);
        return std::vector<std::string> {program, "--no-window", "--datadir", data.string(), "--port", std::to_string(port)};
    };
    auto theirs = [&](int port) {
        return std::vector<std::string> {"nginx", "-e", (dir / "error.log").string(), "-p", dir.string(), "-c", nginxconf(port)};
    };
    cell("service: start to first answer (GET /; wall, and CPU until then), then idle   vs nginx", runs,
         [&] { return serveonce(ours); }, [&] { return serveonce(theirs); }, "nginx",
         {{measure::wall, 20}, {measure::cpu, 0}, {measure::rss, 10}});

    const std::string pdf = (dir / "day.pdf").string();
    const std::string rewrite = (dir / "rewrite.pdf").string();
    auto exportday = [&] {
        return runonce({program, "export", serial, "log", "2026-01-01", "-o", pdf, "--datadir", datadir});
    };
    if (!exportday().ok) {
        std::fprintf(stderr, "the export failed\n");
        return 1;
    }
    std::printf("one-day PDF export (%d events, %ju bytes)   vs qpdf's rewrite of the file\n", dayevents,
                static_cast<uintmax_t>(fs::file_size(pdf)));
    ratiocell("  veltconnect export SERIAL log DAY -o day.pdf   vs qpdf day.pdf rewrite.pdf", runs, exportday,
              [&] { return runonce({"qpdf", pdf, rewrite}); }, "qpdf", 2.0);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
