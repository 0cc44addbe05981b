/*
 * Deletes files by age in sweeps: the thread builds its rules once, sweeps on its first pass and
 * then looks every checkms whether the next sweep is due. Deletions are spread out by a pause, and
 * both the sweep and the thread watch `running`, so a stop takes effect between two files.
 */
#include "foundation/deloldfiles.h"

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/threads.h"
#include "platform/system.h"

namespace velt {

namespace {
const logmodule log_ {"del "};
constexpr size_t maxrules = 20;
constexpr uint32_t checkms = 500;
constexpr uint64_t sweepeveryms = 14400000;  // 4 hours
}  // namespace

std::vector<oldfilerule> oldfilerules() {
    const oldfilerule wanted[] = {{"tmp", 180}, {"log", 14400}};
    std::vector<oldfilerule> rules;
    for (const oldfilerule& r : wanted) {
        if (rules.size() >= maxrules) {
            log_("could not add %s", r.folder.c_str());
            continue;
        }
        log_("add %d min %s", static_cast<int>(r.maxageminutes), r.folder.c_str());
        rules.push_back(r);
    }
    return rules;
}

int sweepoldfiles(const std::vector<oldfilerule>& rules, uint32_t nowminutes, uint32_t pausems) {
    int deleted = 0;
    for (const oldfilerule& r : rules) {
        for (const std::string& path : findfile(appdatadir() + "/" + r.folder + "/*.*", findkind::files)) {
            if (!running) return deleted;
            uint32_t t = filetimeminutes(path);
            // A time that could not be read (0) or that lies in the future gives age 0, which
            // keeps the file and the unsigned subtraction from wrapping.
            uint32_t age = t && nowminutes > t ? nowminutes - t : 0;
            // A file exactly at its limit stays: with 180, deletion starts at 181 minutes.
            if (age <= r.maxageminutes) continue;
            log_("del age=%d (%d) %s", static_cast<int>(age), static_cast<int>(r.maxageminutes), path.c_str());
            if (deletefile(path)) ++deleted;
            if (pausems && !running.sleep(pausems)) return deleted;
        }
    }
    return deleted;
}

void deloldfilesthread() {
    log_("deloldfilesthread id=%d", threadnumber());
    namethread("deloldfilesthread");
    std::vector<oldfilerule> rules = oldfilerules();
    uint64_t next = 0;
    while (running) {
        uint64_t now = msnow64();
        if (now >= next) {
            sweepoldfiles(rules, clocknow().minutessincedayone);
            // Counted from the end of the sweep, however long its pauses made it.
            next = msnow64() + sweepeveryms;
        }
        running.sleep(checkms);
    }
    log_("deloldfilesthread exit");
    threadexit();
}

}  // namespace velt
