// wrk runs for the web benchmarks: the command's output and the figures read from it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace velt::bench {

inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline double tomillis(const std::string& v, const std::string& unit) {
    double x = std::atof(v.c_str());
    if (unit == "us") return x / 1000;
    if (unit == "s") return x * 1000;
    return x;
}

struct wrkresult {
    double rps = 0, p50 = 0, p99 = 0;  // latencies in ms
    long requests = 0, non2xx = 0;
    std::string errors;  // wrk's "Socket errors: ..." line, empty without errors
};

inline std::string wrkcommand(int port, const std::string& path, int threads, int connections, int seconds,
                              bool keepalive) {
    return "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" + std::to_string(seconds) +
           "s --latency " + (keepalive ? "" : "-H 'Connection: close' ") + "http://127.0.0.1:" + std::to_string(port) +
           path + " 2>&1";
}

inline wrkresult parsewrk(const std::string& out) {
    wrkresult r;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.rps = std::atof(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(\s50%\s+([0-9.]+)(us|ms|s))"))) r.p50 = tomillis(m[1], m[2]);
    if (std::regex_search(out, m, std::regex(R"(\s99%\s+([0-9.]+)(us|ms|s))"))) r.p99 = tomillis(m[1], m[2]);
    if (std::regex_search(out, m, std::regex(R"(([0-9]+) requests in)"))) r.requests = std::atol(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))")))
        r.non2xx = std::atol(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(Socket errors:[^\n]*)"))) r.errors = m[0].str();
    if (r.rps == 0) std::fprintf(stderr, "wrk output:\n%s\n", out.c_str());
    return r;
}

// wrk against http://127.0.0.1:port + path.
// keepalive: wrk's own HTTP/1.1 connections; otherwise every request asks for the close.
inline wrkresult wrk(int port, const std::string& path, int threads, int connections, int seconds,
                     bool keepalive = false) {
    return parsewrk(run(wrkcommand(port, path, threads, connections, seconds, keepalive)));
}

// One wrk per client address (127.0.0.<first>, <first>+1, ...) side by side, the connections
// shared out among them, each bound to its address by the preloaded shim. The rates and
// counts add up; the p50 and p99 are the worst of the runs.
inline wrkresult wrkfrom(const std::string& shim, int addresses, int first, int port, const std::string& path,
                         int connections, int seconds, bool keepalive) {
    std::vector<FILE*> runs;
    for (int i = 0; i < addresses; ++i) {
        const std::string env = "LD_PRELOAD=" + shim + " VELT_BIND_ADDRESS=127.0.0." + std::to_string(first + i) + " ";
        runs.push_back(popen((env + wrkcommand(port, path, 1, connections / addresses, seconds, keepalive)).c_str(), "r"));
    }
    wrkresult all;
    for (FILE* p : runs) {
        if (!p) continue;
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        const wrkresult r = parsewrk(out);
        all.rps += r.rps;
        all.requests += r.requests;
        all.non2xx += r.non2xx;
        all.p50 = std::max(all.p50, r.p50);
        all.p99 = std::max(all.p99, r.p99);
        if (!r.errors.empty()) all.errors += r.errors + " ";
    }
    return all;
}

}  // namespace velt::bench
