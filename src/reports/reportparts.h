// What the report makers share: translation, escaping of device texts, the PDF page frame
// and the table writers. Internal to src/reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/image.h"
#include "documents/celltable.h"
#include "documents/pdfdoc.h"
#include "devicedata/eventdate.h"
#include "reports/diagram.h"
#include "reports/reports.h"
#include "reports/series.h"

namespace velt {

// A report's output before the common part adds the file name and the log line.
struct reportmade {
    reportresult result;
    bool logged = true;  // false: this output writes no log line
};

std::string translated(std::string line, int language);

// A text from the device (name, serial) inside an HTML line that is translated later: markup
// characters escaped, "|" doubled so that the translation keeps it.
std::string htmldevicetext(std::string_view text);
// The same inside a plain text that is translated (spreadsheet cells).
std::string plaindevicetext(std::string_view text);
// The same inside layout markup.
std::string markupdevicetext(std::string_view text);

// One PDF protocol: the page frame with the header line, then body lines, each translated.
class pdfprotocol {
public:
    // title: the bold header title ("|Logspeicher|"); when: the date (and time) after "|vom|".
    pdfprotocol(const devicerecord& dev, const reportrequest& rq, std::string_view title, std::string_view when);

    // Adds one markup line; lines over 999 bytes are taken in pieces.
    void line(std::string_view markup);
    // Registers a picture for "<image=...>"; returns its handle. It must outlive bytes().
    std::string imagehandle(const image& im) { return doc_.imagehandle(im); }
    std::string bytes();

private:
    pdfdoc doc_;
    std::string markup_;
    int language_;
};

// The XLS or CSV bytes of a filled table, as the request asks.
std::string tablebytes(const celltable& table, const reportrequest& rq);

// "%02d.%02d.%04d" of a date.
std::string dotdate(int day, int month, int year);

// The days of the request (one, or a range) that have events, with their offsets.
std::vector<reportday> reportdays(const devicerecord& dev, const reportrequest& rq);
bool isrange(const reportrequest& rq);
// After "|vom|": "09.03.2026", or "03.03.2026 |bis| 09.03.2026" for a range.
std::string whentext(const reportrequest& rq);
// The calendar day of a point of a series (seconds from the request's first day).
calendardate pointdate(const reportrequest& rq, int32_t seconds);
// A point's time in a row: "hh:mm", for a range "DD.MM. hh:mm".
std::string pointtime(const reportrequest& rq, int32_t seconds);
// The diagram's time across for the request.
dayspan diagramspan(const reportrequest& rq);

reportmade logreport(const devicerecord& dev, const reportrequest& rq);
reportmade bottlereport(const devicerecord& dev, const reportrequest& rq);
reportmade temperaturereport(const devicerecord& dev, const reportrequest& rq);
reportmade voltagereport(const devicerecord& dev, const reportrequest& rq);
reportmade flowreport(const devicerecord& dev, const reportrequest& rq);

}  // namespace velt
