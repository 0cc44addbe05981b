// Opening a device folder of three years (about 1000 day files) and merging a full device
// read into it, next to the time it takes just to read the folder's bytes from disk.
//
//   bench_devicedata [folder...]
//
// Without arguments it runs twice: in memory (/dev/shm, where flushing to the disk costs
// nothing, so the figures show the program's own work against a cached read) and in the
// temporary folder on the disk (where each merge also waits until its files are on the disk).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "devicedata/devicefiles.h"
#include "devicedata/devicefolder.h"
#include "devicedata/eventdate.h"
#include "platform/filebatch.h"

namespace {

using clk = std::chrono::steady_clock;

double msince(clk::time_point t) { return std::chrono::duration<double, std::milli>(clk::now() - t).count(); }

constexpr int days = 1095;
constexpr int eventsperday = 60;
constexpr int rounds = 5;

void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The event the device keeps as number i of day dn (one every 24 minutes).
velt::logentry event(int dn, int i) {
    return velt::logentry{i % 3 == 0 ? 24 : 10, (i * 24) / 60, (i * 24) % 60, dn % 60, 2000 + i, 1200, dn % 7, 0};
}

void record(uint8_t* r, int dn, const velt::logentry& e) {
    const velt::calendardate d = velt::datefromdaynumber(dn);
    r[0] = static_cast<uint8_t>(e.code);
    r[1] = static_cast<uint8_t>(d.day);
    r[2] = static_cast<uint8_t>(d.month);
    put16(r + 3, d.year);
    r[5] = static_cast<uint8_t>(e.hour);
    r[6] = static_cast<uint8_t>(e.minute);
    r[7] = static_cast<uint8_t>(e.second);
    r[8] = static_cast<uint8_t>(e.p0);
    put16(r + 9, e.p1);
    put16(r + 11, e.p2);
    put16(r + 13, e.p3);
    uint8_t sum = 0;
    for (int i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + r[i]);
    r[15] = sum;
}

double rawread(const std::string& folder, size_t& bytes) {
    const auto t = clk::now();
    bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), {});
        bytes += data.size();
    }
    return msince(t);
}

}  // namespace

int runbench(const std::string& parent) {
    const std::string base = parent + "/velt_bench_dd_" + std::to_string(std::random_device{}());
    const std::string serial = "BENCH1";
    const std::string folder = velt::devicefolderpath(base, serial);
    std::filesystem::create_directories(folder);

    const int firstday = velt::eventdaynumber(2023, 1, 1);
    for (int d = 0; d < days; ++d) {
        std::vector<velt::logentry> entries;
        for (int i = 0; i < eventsperday; ++i) entries.push_back(event(firstday + d, i));
        const velt::calendardate c = velt::datefromdaynumber(firstday + d);
        const auto bytes = velt::encodedayfile(entries);
        std::ofstream(folder + "/" + velt::dayfilename(c.day, c.month, c.year), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(folder + "/regs", std::ios::binary) << std::string(velt::registerimagebytes, '\0');

    // A full read: 5120 events over the last days of the folder and beyond; the older ones
    // are known, those of the last 20 days new.
    std::vector<uint8_t> regs(velt::registerimagebytes, 0), log1(velt::logarea1bytes), log2(velt::logarea2bytes),
        area(velt::bottleareabytes, 0);
    const int readdays = static_cast<int>((velt::logarea1records + velt::logarea2records) / eventsperday);
    const int readstart = firstday + days - readdays + 20;
    for (size_t n = 0; n < velt::logarea1records + velt::logarea2records; ++n) {
        const int dn = readstart + static_cast<int>(n / eventsperday);
        uint8_t* r = n < velt::logarea1records ? &log1[16 * n] : &log2[16 * (n - velt::logarea1records)];
        record(r, dn, event(dn, static_cast<int>(n % eventsperday)));
    }
    const velt::deviceread read{regs, log1, log2, area};

    double raw = 0, open = 0, merge = 0, mergeknown = 0, flush = 0;
    size_t bytes = 0, newentries = 0;
    for (int r = 0; r < rounds; ++r) {
        raw += rawread(folder, bytes);
        velt::devicerecord dev;
        auto t = clk::now();
        velt::opendevicefolder(dev, base, serial);
        open += msince(t);
        t = clk::now();
        newentries = velt::mergedeviceread(dev, read, "01-01-2026 00:00:00").newentries;
        merge += msince(t);
        t = clk::now();
        velt::mergedeviceread(dev, read, "01-01-2026 00:00:00");  // the same read again: all known
        mergeknown += msince(t);
        // What writing one file safely to the disk costs on this machine right now.
        t = clk::now();
        velt::platform::writefilesatomic({{folder + "/flushprobe", "x"}});
        flush += msince(t);
        std::filesystem::remove(folder + "/flushprobe");
        // Back to the folder as it was for the next round (the known days were not rewritten).
        for (int d = days; d < days + 20; ++d) {
            const velt::calendardate c = velt::datefromdaynumber(firstday + d);
            std::filesystem::remove(folder + "/" + velt::dayfilename(c.day, c.month, c.year));
        }
    }
    raw /= rounds;
    open /= rounds;
    merge /= rounds;
    mergeknown /= rounds;
    flush /= rounds;
    std::printf("in %s\n", parent.c_str());
    std::printf("folder: %d day files, %zu bytes; device read: 5120 records, %zu new\n", days, bytes, newentries);
    std::printf("raw read of the folder  %8.2f ms\n", raw);
    std::printf("open folder             %8.2f ms   %.2fx raw (goal: within 3x)\n", open, open / raw);
    std::printf("merge full read         %8.2f ms   %.2fx raw (goal: below 1x)\n", merge, merge / raw);
    std::printf("merge known read        %8.2f ms   %.2fx raw\n", mergeknown, mergeknown / raw);
    std::printf("one file to the disk    %8.2f ms   (a merge writes 5 files + its changed days)\n", flush);
    std::filesystem::remove_all(base);
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> parents;
    for (int i = 1; i < argc; ++i) parents.emplace_back(argv[i]);
    if (parents.empty()) {
        if (std::filesystem::is_directory("/dev/shm")) parents.emplace_back("/dev/shm");
        parents.push_back(std::filesystem::temp_directory_path().string());
    }
    for (const std::string& p : parents) {
        runbench(p);
        std::printf("\n");
    }
    return 0;
}
