/*
 * Answers a report request: the copied request gets at least one day and the present time, and
 * makereport runs on the current device. HTML goes back in the answer itself, other formats as the
 * name of a stored memfile.
 */
#include "reports/reportcommands.h"

#include <algorithm>

#include "devicedata/datamanager.h"
#include "foundation/log.h"
#include "foundation/memfile.h"
#include "reports/reports.h"

namespace velt {

namespace {

const logmodule log_{"prot"};

constexpr uint32_t picturelifetimems = 600000;

cmd::reportanswer run(cmd::report& c) {
    reportrequest rq = c.rq;
    rq.days = std::max(1, rq.days);
    rq.made = clocknow();
    if (rq.current) {
        rq.day = rq.made.day;
        rq.month = rq.made.month;
        rq.year = rq.made.year;
        rq.hour = rq.made.hour;
        rq.minute = rq.made.minute;
        rq.second = rq.made.second;
    }
    reportresult r = makereport(currentdevice(), rq);
    if (rq.format == reportformat::html) {
        bool drawn = false;
        if (!c.picture.empty()) {
            drawn = !r.picture.empty() && r.picture.savepngmemfile(c.picture, picturelifetimems);
            // Also reached when saving failed; removing the name keeps a picture from an earlier
            // request from showing beside this report.
            if (!drawn) memfiles().remove(c.picture);
        }
        return {std::move(r.text), drawn};
    }
    if (!memfiles().save(r.filename, r.text, reportlifetime(rq.format))) {
        log_("could not store %s", r.filename.c_str());
        return {};
    }
    return {r.filename, false};
}

}  // namespace

void registerreportcommands(datamanagerworker& w) { w.handle<cmd::report>(run); }

}  // namespace velt
