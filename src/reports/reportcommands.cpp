#include "reports/reportcommands.h"

#include <algorithm>
#include <string_view>

#include "devicedata/datamanager.h"
#include "foundation/log.h"
#include "foundation/memfile.h"
#include "reports/reports.h"

namespace velt {

namespace {

const logmodule log_{"prot"};

constexpr uint32_t picturelifetimems = 600000;

struct reportcommand {
    const char* name;
    reportkind kind;
    reportformat format;
    const char* fields;  // one letter per value, as in the header
};

constexpr reportcommand table[] = {
    {"getlogmemhtml", reportkind::log, reportformat::html, "DMYRFN"},
    {"getlogmempdf", reportkind::log, reportformat::pdf, "DMYRFLN"},
    {"getlogmemxls", reportkind::log, reportformat::xls, "DMYRFLN"},
    {"getlogmemcsv", reportkind::log, reportformat::csv, "DMYRFLSN"},
    {"getlogmemdatacsv", reportkind::log, reportformat::datacsv, "DMYRFLSN"},
    {"getbottlehtml", reportkind::bottles, reportformat::html, "DMYhmsC"},
    {"getbottlepdf", reportkind::bottles, reportformat::pdf, "DMYhmsLC"},
    {"getbottlexls", reportkind::bottles, reportformat::xls, "DMYhmsLC"},
    {"getbottlecsv", reportkind::bottles, reportformat::csv, "DMYhmsLSC"},
    {"gettempmemhtml", reportkind::temperature, reportformat::html, "DMYRFPNL"},
    {"gettempmempdf", reportkind::temperature, reportformat::pdf, "DMYRFLN"},
    {"gettempmemxls", reportkind::temperature, reportformat::xls, "DMYRFLN"},
    {"gettempmemcsv", reportkind::temperature, reportformat::csv, "DMYRFLSN"},
    {"getubatmemhtml", reportkind::voltage, reportformat::html, "DMYRPNL"},
    {"getubatmempdf", reportkind::voltage, reportformat::pdf, "DMYRLN"},
    {"getubatmemxls", reportkind::voltage, reportformat::xls, "DMYRFLN"},
    {"getubatmemcsv", reportkind::voltage, reportformat::csv, "DMYRFLSN"},
    {"getflowhtml", reportkind::flow, reportformat::html, "DMYRPNL"},
    {"getflowpdf", reportkind::flow, reportformat::pdf, "DMYRLN"},
    {"getflowmemxls", reportkind::flow, reportformat::xls, "DMYRFLN"},
    {"getflowmemcsv", reportkind::flow, reportformat::csv, "DMYRFLSN"},
};

void run(const reportcommand& rc, commandcontext& c) {
    reportrequest rq;
    rq.kind = rc.kind;
    rq.format = rc.format;
    std::string picture;
    size_t i = 0;
    auto field = [&](commandcontext& x) { return static_cast<int>(x.number(i)); };
    for (const char* f = rc.fields; *f != 0; ++f, ++i) {
        switch (*f) {
        case 'D': rq.day = field(c); break;
        case 'M': rq.month = field(c); break;
        case 'Y': rq.year = field(c); break;
        case 'N': rq.days = std::max(1, field(c)); break;  // days from D.M.Y on; absent: one
        case 'h': rq.hour = field(c); break;
        case 'm': rq.minute = field(c); break;
        case 's': rq.second = field(c); break;
        case 'R': rq.reverse = field(c) != 0; break;
        case 'F': rq.filter = field(c); break;
        case 'L': rq.language = field(c); break;
        case 'S': rq.semicolon = field(c) != 0; break;
        case 'C': rq.current = field(c) != 0; break;
        case 'P': picture = c.arg(i); break;
        default: break;
        }
    }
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
        if (!picture.empty()) {
            drawn = !r.picture.empty() && r.picture.savepngmemfile(picture, picturelifetimems);
            if (!drawn) memfiles().remove(picture);
        }
        c.settext(std::move(r.text));
        c.setvalue(drawn ? 1 : 0);
        return;
    }
    if (!memfiles().save(r.filename, r.text, reportlifetime(rq.format))) {
        log_("could not store %s", r.filename.c_str());
        return;
    }
    c.settext(r.filename);
}

}  // namespace

void registerreportcommands(workerthread& w) {
    for (const reportcommand& rc : table) w.addcommand(rc.name, [&rc](commandcontext& c) { run(rc, c); });
}

}  // namespace velt
