// The day reports of a device's memories: the event log, the bottle table, temperatures,
// battery voltage and flow, each as an HTML fragment for the memory page, a PDF protocol, an
// XLS workbook or a CSV file. Reports read a device record and return what they made; they
// keep no state between calls, and the diagram of a report is its own.
//
//   reportrequest rq;
//   rq.kind = reportkind::log; rq.format = reportformat::pdf;
//   rq.day = 5; rq.month = 3; rq.year = 2026; rq.filter = 15; rq.made = clocknow();
//   reportresult r = makereport(dev, rq);   // r.filename, r.text holds the PDF bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/image.h"
#include "devicedata/devicerecord.h"
#include "foundation/clock.h"
#include "foundation/commanddata.h"

namespace velt {

// reportkind, reportformat, reportrequest and allevents (the log view's filter bits 1, 2, 4, 8)
// are in foundation/commanddata.h: a request travels to the data manager as it is.

// The temperature sensors.
constexpr int sensorinside = 0x10;
constexpr int sensoroutside = 0x20;
constexpr int sensorpt1000 = 0x40;
constexpr int allsensors = sensorinside | sensoroutside | sensorpt1000;

constexpr uint32_t pdflifetimems = 600000;
constexpr int maxreportdays = 366;  // the longest range a report covers

struct reportresult {
    std::string text;      // the HTML fragment, or the bytes of the file
    std::string filename;  // the name a file of it is saved under (also for a saved HTML page)
    int shown = 0;         // rows with data (events, bottles, points); 0 = no data
    image picture;         // the day's diagram (temperature, flow, voltage); empty without one
    uint32_t ms = 0;       // time taken
};

// Makes one report and writes its log line.
reportresult makereport(const devicerecord& dev, const reportrequest& rq);

// The heading the memory page shows above a view, with its translation marks ("|Logdaten
// Gerät| ... |vom| DD.MM.YYYY, |ausgegeben| ...:", dates in the order of rq.language); device
// texts are escaped.
std::string reportheading(std::string_view serial, std::string_view name, const reportrequest& rq);
// The short title of a view ("|Logdaten Gerät| SK4-20417 19.12.2026"), escaped like the heading.
std::string reporttitle(const devicerecord& dev, const reportrequest& rq);

// A whole HTML page of a view for saving: heading, the fragment and the diagram, translated.
std::string htmldocument(const devicerecord& dev, const reportrequest& rq, const reportresult& r);

// The file name a report gets: "protocol_<serial>_DD_MM_YYYY_DDMMYYYYhhmmss.pdf" and its
// siblings (serial made safe for a file name).
std::string reportfilename(const devicerecord& dev, const reportrequest& rq);

// Lifetime of the in-memory file: PDFs expire after ten minutes, the downloads never.
inline uint32_t reportlifetime(reportformat f) { return f == reportformat::pdf ? pdflifetimems : 0; }

// Names for the command line: "log", "bottles", ...; "pdf", ..., "data-csv".
std::optional<reportkind> reportkindnamed(std::string_view name);
std::optional<reportformat> reportformatnamed(std::string_view name);
const char* reportformatname(reportformat f);
// The file name's extension: the name, but "csv" for the data CSV.
const char* reportformatextension(reportformat f);

}  // namespace velt
