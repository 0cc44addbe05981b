// The sink's rate for a million events against psql's \copy of the same rows into the same
// table, in one run against one server of its own, and the sink's memory above idle.
//
//   bench_dataout [events] [runs]      (default 1000000 events, 3 runs)
//
// Each run empties the events table, times `psql -c '\copy veltconnect.events ... FROM file'`
// (the file holds exactly the rows the sink wrote in a first send), empties it again and times
// `veltconnect export-db` of the device folder. The memory is the peak resident size of that
// export-db less the peak of an export-db of an empty folder (the same program at rest).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devicedata/devicefiles.h"
#include "devicedata/devicerecord.h"
#include "devicedata/eventdate.h"
#include "support/pgcluster.h"
#include "support/tempfolder.h"

extern char** environ;

namespace {

using clk = std::chrono::steady_clock;
using velt::testsupport::pgcluster;
using velt::testsupport::tempfolder;
using velt::testsupport::writefile;

constexpr int eventsperday = 500;
constexpr char columns[] = "serial, at, seq, code, p1, p2, p3, value, unit, value2, unit2, text_de, text_en";

struct runresult {
    double seconds = 0;
    long maxrsskb = 0;
    int status = -1;
};

// Runs a program with its arguments (output to a file); its time and its peak memory.
runresult runprogram(std::vector<std::string> args, const std::string& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    runresult r;
    pid_t pid = 0;
    const auto t0 = clk::now();
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    r.seconds = std::chrono::duration<double>(clk::now() - t0).count();
    r.maxrsskb = use.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

// A device folder of `events` events, 500 a day: temperatures with the battery voltage,
// samples, program starts and analog values, as a sampler keeps them.
void makefolder(const std::string& folder, long events) {
    std::filesystem::create_directories(folder);
    velt::devicerecord dev;
    dev.regs[velt::regvariant] = 2;
    dev.setregistername("Bench");
    const auto regs = dev.registerbytes();
    writefile(folder + "/regs", std::string(regs.begin(), regs.end()));
    writefile(folder + "/lastupdated", "12-19-2026 10:20:30");
    const int first = velt::eventdaynumber(2020, 1, 1);
    for (long done = 0, day = 0; done < events; ++day) {
        std::vector<velt::logentry> list;
        for (int i = 0; i < eventsperday && done < events; ++i, ++done) {
            const int s = i * 172;  // spread over the day
            const int codes[] = {24, 10, 2, 33, 20};
            list.push_back({codes[i % 5], s / 3600, s / 60 % 60, s % 60, 2000 + i, 1200 + i % 50, i % 7, 0});
        }
        const velt::calendardate d = velt::datefromdaynumber(first + int(day));
        const auto bytes = velt::encodedayfile(list);
        writefile(folder + "/" + velt::dayfilename(d.day, d.month, d.year), std::string(bytes.begin(), bytes.end()));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long events = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    pgcluster pg;
    if (!pg.start() || !pg.createdatabase("bench")) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", pg.error.c_str());
        return 1;
    }
    tempfolder dir, idle;
    const std::string pw = dir / "pw";
    writefile(pw, std::string(pgcluster::password) + "\n");
    ::chmod(pw.c_str(), 0600);
    const std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <dbconnection>" +
                                 pg.conninfo("bench") + "</dbconnection>\r\n  <dbpasswordfile>" + pw +
                                 "</dbpasswordfile>\r\n</settings>\r\n";
    dir.write("data/settings.xml", settings);
    idle.write("data/settings.xml", settings);
    std::filesystem::create_directories(idle / "data/dev_IDLE1");
    makefolder(dir / "data/dev_BENCH1", events);

    const std::string program = VELT_PROGRAM;
    auto exportdb = [&](const tempfolder& d) {
        return runprogram({program, "export-db", "--datadir", d / "data"}, d / "out");
    };
    // The first send makes the tables and gives the rows psql copies.
    runresult first = exportdb(dir);
    if (first.status != 0) {
        std::fprintf(stderr, "export-db failed: %s\n", dir.read("out").c_str());
        return 1;
    }
    const std::string rows = dir / "rows.copy";
    const std::string psqlbase = "PGPASSWORD=" + std::string(pgcluster::password) + " psql -q -X \"" +
                                 pg.conninfo("bench") + "\" -c ";
    if (std::system((psqlbase + "\"\\copy (SELECT " + columns + " FROM veltconnect.events) TO '" + rows + "'\"").c_str()) != 0)
        return 1;
    const long inTable = pg.count("bench", "SELECT count(*) FROM veltconnect.events");
    std::printf("events: %ld in the folder, %ld in the table after the first send, copy file %.1f MB\n", events,
                inTable, double(std::filesystem::file_size(rows)) / 1e6);

    std::vector<double> psqlrates, sinkrates, ratios, memory, resendrates;
    for (int r = 0; r < runs; ++r) {
        pg.exec("bench", "TRUNCATE veltconnect.events");
        pg.exec("bench", "CHECKPOINT");
        const std::string copy = psqlbase + "\"\\copy veltconnect.events (" + columns + ") FROM '" + rows + "'\"";
        const auto t0 = clk::now();
        if (std::system(copy.c_str()) != 0) return 1;
        const double psqls = std::chrono::duration<double>(clk::now() - t0).count();

        pg.exec("bench", "TRUNCATE veltconnect.events");
        pg.exec("bench", "CHECKPOINT");
        const runresult sink = exportdb(dir);
        const runresult rest = exportdb(idle);
        // Everything again with every row there (a rebuild over a full table): the staging table.
        const runresult again = exportdb(dir);
        resendrates.push_back(double(inTable) / again.seconds);
        if (sink.status != 0 || pg.count("bench", "SELECT count(*) FROM veltconnect.events") != inTable) {
            std::fprintf(stderr, "the sink's send failed: %s\n", dir.read("out").c_str());
            return 1;
        }
        psqlrates.push_back(double(inTable) / psqls);
        sinkrates.push_back(double(inTable) / sink.seconds);
        ratios.push_back(psqls / sink.seconds);
        memory.push_back(double(sink.maxrsskb - rest.maxrsskb) / 1024.0);
        std::printf("run %d: psql \\copy %.2f s (%.0f rows/s), sink %.2f s (%.0f rows/s), ratio %.3f; "
                    "peak %ld kB, idle %ld kB, above idle %.1f MB; resend over a full table %.2f s\n",
                    r + 1, psqls, psqlrates.back(), sink.seconds, sinkrates.back(), ratios.back(), sink.maxrsskb,
                    rest.maxrsskb, memory.back(), again.seconds);
        std::fflush(stdout);
    }
    auto spread = [](const std::vector<double>& v) {
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    std::printf("median of %d: psql \\copy %.0f rows/s (%.0f-%.0f), sink %.0f rows/s (%.0f-%.0f), ratio %.3f "
                "(%.3f-%.3f, goal >= 0.8), memory above idle %.1f MB (%.1f-%.1f, goal < 20)\n",
                runs, median(psqlrates), spread(psqlrates).first, spread(psqlrates).second, median(sinkrates),
                spread(sinkrates).first, spread(sinkrates).second, median(ratios), spread(ratios).first,
                spread(ratios).second, median(memory), spread(memory).first, spread(memory).second);
    std::printf("resend of every row over a full table (no-ops through the staging table): %.0f rows/s (%.0f-%.0f)\n",
                median(resendrates), spread(resendrates).first, spread(resendrates).second);
    return 0;
}
