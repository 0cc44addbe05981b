// Times the reports of a busy log day (5000 events: samplings, temperatures, voltages, flows,
// program starts with their parameter sets) as HTML, PDF, XLS and CSV, and a 31-day range
// export to PDF through `veltconnect export`, each beside the time of just reading the same
// day files from disk. Prints times, ratios, sizes and the export's peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/reports/benchdevice.h"
#include "devicedata/devicefolder.h"
#include "reports/reports.h"

namespace {

namespace fs = std::filesystem;
using namespace velt;

// Writes a month of synthetic log days into a temporary folder, times loading it, and uses that
// load time as the yardstick for the rest. The reports are made in this process from the loaded
// record, while the range export runs as a child process whose time and memory use are collected
// when it ends. The order matters: the folder must be written before it is read, and the reports
// need both the record and the time from that read.
constexpr int busyevents = 5000;
// runexport passes the fixed dates 1 to 31 January, so a change here needs a change there.
constexpr int rangedays = 31;
constexpr int rangeeventsperday = 1500;
constexpr int repeats = 5;
const char serial[] = "SK4-BENCH";

// Keeps the fastest of the repeated calls, since other work on the machine tends only to add time.
// f runs five times, so it must be repeatable; the huge start value loses to the first
// measurement.
template <class F>
double ms(F f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Runs the program's range export; returns its time and peak resident memory in kB.
std::pair<double, long> runexport(const std::string& datadir, const std::string& out) {
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(VELT_PROGRAM, VELT_PROGRAM, "export", serial, "log", "--from", "2026-01-01", "--to", "2026-01-31",
              "-o", out.c_str(), "--datadir", datadir.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, which then reports the raw wait status, 127 * 256 = 32512.
        _exit(127);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "export failed: %d\n", status);
    return {t, use.ru_maxrss};
}

uint64_t foldersize(const std::string& dir) {
    uint64_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.file_size();
    return n;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("velt_reports_bench_" + std::to_string(getpid()));
    const std::string datadir = dir.string();
    fs::create_directories(dir);
    bench::writebenchdevice(datadir, serial, rangedays, rangeeventsperday, 15, busyevents);

    devicerecord dev;
    const double readms = ms([&] { opendevicefolder(dev, datadir, serial); });
    // Splits the load time by event count: 5000 of 5000 + 30 * 1500 = 50000 events, so a tenth of
    // readms.
    const double readdayms = readms * busyevents / (busyevents + (rangedays - 1) * rangeeventsperday);
    std::printf("reading the %d day files (%d + %d x %d events): %.2f ms; the busy day's share %.2f ms\n",
                rangedays, busyevents, rangedays - 1, rangeeventsperday, readms, readdayms);

    std::printf("%-22s %10s %10s %12s\n", "report (5000 events)", "ms", "x read", "bytes");
    for (reportkind kind : {reportkind::log, reportkind::temperature, reportkind::flow, reportkind::voltage}) {
        for (reportformat f : {reportformat::html, reportformat::pdf, reportformat::xls, reportformat::csv}) {
            reportrequest rq;
            rq.kind = kind;
            rq.format = f;
            // Must be the day that was written with busyevents; the others hold 1500 events and
            // would not fit readdayms.
            rq.day = 15, rq.month = 1, rq.year = 2026;
            rq.filter = kind == reportkind::temperature ? allsensors : allevents;
            rq.made = clocknow();
            size_t bytes = 0;
            const double t = ms([&] { bytes = makereport(dev, rq).text.size(); });
            // Indexed by the enum's value, so the order must follow reportkind; "bottles" holds
            // its place although the loop makes no such report.
            const char* kinds[] = {"log", "bottles", "temperature", "flow", "voltage"};
            char label[40];
            std::snprintf(label, sizeof label, "%s %s", kinds[static_cast<int>(kind)], reportformatname(f));
            std::printf("%-22s %10.2f %10.1f %12zu%s\n", label, t, t / readdayms, bytes, t > 250 ? "  (over 250 ms)" : "");
        }
    }

    const std::string out = (dir / "range").string();
    const auto [rangems, rsskb] = runexport(datadir, out);
    // foldersize and the file count below iterate over this directory and would throw if it did
    // not exist.
    if (!fs::is_directory(out)) return 1;
    std::printf("range export, %d days to PDF (veltconnect export): %.0f ms (%.1f x reading all day files), "
                "%llu bytes in %zu files, peak RSS %.1f MB%s\n",
                rangedays, rangems, rangems / readms, static_cast<unsigned long long>(foldersize(out)),
                static_cast<size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())),
                rsskb / 1024.0, (rangems > 3000 || rsskb > 100 * 1024) ? "  (over the goal)" : "");
    std::error_code ec;
    // With the error code, a failed cleanup does not throw and leaves the exit status at 0.
    fs::remove_all(dir, ec);
    return 0;
}
