// wrk runs for the web benchmarks: the command's output and the figures read from it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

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

// wrk with "Connection: close" against http://127.0.0.1:port + path.
// keepalive: wrk's own HTTP/1.1 connections; otherwise every request asks for the close.
inline wrkresult wrk(int port, const std::string& path, int threads, int connections, int seconds,
                     bool keepalive = false) {
    std::string out = run("wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                          std::to_string(seconds) + "s --latency " + (keepalive ? "" : "-H 'Connection: close' ") +
                          "http://127.0.0.1:" + std::to_string(port) + path + " 2>&1");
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

}  // namespace velt::bench
