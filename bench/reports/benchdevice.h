// The benchmarks' device folder: busy log days of January 2026 (samplings, temperatures,
// voltages, flows, program starts with their parameter sets) saved as the program saves them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedata/devicefolder.h"

namespace velt::bench {

// A day of n events in time order, a mix like a sampler on a busy program.
inline std::vector<logentry> busyday(int n) {
    std::vector<logentry> out;
    for (int i = 0; i < n; ++i) {
        const int t = static_cast<int>(static_cast<int64_t>(i) * 86399 / n);
        logentry e{0, t / 3600, t / 60 % 60, t % 60, 0, 0, 0, 0};
        switch (i % 10) {
        case 0: e.code = 20, e.p1 = 1500 + i % 300, e.p3 = 65536 - 200 + i % 500; break;
        case 1: e.code = 24, e.p1 = 380 + i % 40, e.p2 = 1180 + i % 50; break;
        case 2: e.code = 28, e.p1 = 400 + i % 1600; break;
        case 3: e.code = 10, e.p1 = 1 + i % 24, e.p2 = 180 + i % 40; break;
        case 4: e.code = 33, e.p1 = 400 + i % 1600; break;
        case 5: e.code = 36, e.p2 = i % 30, e.p3 = i % 1000; break;
        case 6: e.code = 9, e.p1 = 1 + i % 24; break;
        case 7: e.code = (i % 200 == 7) ? 2 : 22, e.p1 = 1 + i % 12, e.p2 = 2, e.p3 = 1 + i % 24; break;
        case 8: e.code = 1, e.p1 = i % 31; break;
        default: e.code = 6; break;
        }
        e.p0 = 0;
        out.push_back(e);
    }
    return out;
}

// Days 1 to `days` of January 2026 for the device `serial` in the data folder: `eventsperday`
// events each, `busyevents` on day `busyday` (0: none of them).
inline void writebenchdevice(const std::string& datadir, const std::string& serial, int days, int eventsperday,
                             int busydaynumber = 0, int busyevents = 0) {
    devicerecord dev;
    opendevicefolder(dev, datadir, serial);
    dev.regs[regvariant] = 2;
    dev.regs[regflowunit] = 1;
    dev.regs[8013] = 100;
    dev.name = "Bench";
    for (int d = 1; d <= days; ++d) {
        dayrecord& day = dev.findorcreateday(d, 1, 2026);
        day.loaded = true;
        day.changed = true;
        day.entries = busyday(d == busydaynumber ? busyevents : eventsperday);
        for (const logentry& e : day.entries) {
            if (e.code != 2) continue;
            progstartentry p;
            p.day = static_cast<uint8_t>(d), p.month = 1, p.year = 2026;
            p.hour = static_cast<uint8_t>(e.hour), p.minute = static_cast<uint8_t>(e.minute);
            p.second = static_cast<uint8_t>(e.second), p.program = static_cast<uint8_t>(e.p1);
            p.registers[10] = 1, p.registers[11] = 15, p.registers[34] = 24;
            dev.progstarts.push_back(p);
        }
    }
    savechangeddays(dev);
    saveregisters(dev);
    saveprogstartpar(dev);
}

}  // namespace velt::bench
