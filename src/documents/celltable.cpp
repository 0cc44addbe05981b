/*
 * Collects typed cells as an unordered list of records and turns them into CSV text or an XLS
 * file. The setters go through add(), which neither checks nor replaces anything; order and
 * duplicates are settled in positions(). The CSV path walks that sorted list over the whole rows()
 * by cols() grid, while the XLS path packs the workbook stream and two property streams into a
 * compound file.
 */
#include "documents/celltable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "documents/biffworkbook.h"
#include "documents/compoundfile.h"
#include "documents/propertysets.h"
#include "foundation/clock.h"

namespace velt {

// The reference is good only until the next add(), since growing cells_ can move the records.
celltable::cell& celltable::add(int row, int col, celltype t) {
    cell& c = cells_.emplace_back();
    c.row = row;
    c.col = col;
    c.type = t;
    return c;
}

void celltable::set_text(int row, int col, std::string_view utf8) { add(row, col, celltype::text).text = utf8; }
void celltable::set_integer(int row, int col, int32_t v) { add(row, col, celltype::integer).value = v; }
void celltable::set_hundredths(int row, int col, int32_t v) { add(row, col, celltype::hundredths).value = v; }

void celltable::set_time(int row, int col, int hour, int minute) {
    cell& c = add(row, col, celltype::time_hm);
    c.a = hour;
    c.b = minute;
}

void celltable::set_time(int row, int col, int hour, int minute, int second) {
    cell& c = add(row, col, celltype::time_hms);
    c.a = hour;
    c.b = minute;
    c.c = second;
}

void celltable::set_date(int row, int col, int day, int month, int year) {
    cell& c = add(row, col, celltype::date);
    c.a = day;
    c.b = month;
    c.c = year;
}

int celltable::rows() const {
    int n = 0;
    for (const cell& c : cells_) n = std::max(n, c.row + 1);
    return std::max(n, 1);
}

int celltable::cols() const {
    int n = 0;
    for (const cell& c : cells_) n = std::max(n, c.col + 1);
    return std::max(n, 1);
}

// The pointers lead into cells_, so a later set or reset() can leave them dangling. Cells at a
// negative row or column are left out.
std::vector<const celltable::cell*> celltable::positions() const {
    std::vector<const cell*> v;
    v.reserve(cells_.size());
    for (const cell& c : cells_)
        if (c.row >= 0 && c.col >= 0) v.push_back(&c);
    // stable: among records of one position the first set stays first
    std::stable_sort(v.begin(), v.end(), [](const cell* x, const cell* y) {
        return x->row != y->row ? x->row < y->row : x->col < y->col;
    });
    auto same = [](const cell* x, const cell* y) { return x->row == y->row && x->col == y->col; };
    v.erase(std::unique(v.begin(), v.end(), same), v.end());
    return v;
}

int32_t celltable::dateserial(int day, int month, int year) {
    // days from civil (proleptic Gregorian), relative to 30 December 1899
    auto civil = [](int64_t y, int64_t m, int64_t d) {
        // Years start in March here, so January and February belong to the year before and a leap
        // day falls last. 1 January 1900 becomes day 306 of 1899, against 304 for 30 December:
        // serial 2.
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return static_cast<int32_t>(civil(year, month, day) - civil(1899, 12, 30));
}

static void csvcell(std::string& out, const celltable::cell& c, bool quote) {
    char buf[64];
    switch (c.type) {
    case celltable::celltype::text:
        if (!quote) {
            out += c.text;
            break;
        }
        // inner quotes are doubled, or a reader would end the field there
        out += '"';
        for (char ch : c.text) {
            if (ch == '"') out += '"';
            out += ch;
        }
        out += '"';
        return;
    case celltable::celltype::integer:
        std::snprintf(buf, sizeof buf, "%d", c.value);
        out += buf;
        break;
    case celltable::celltype::hundredths: {
        // Widened first because the lowest int32_t has no positive counterpart. The sign is
        // printed apart, or -5 would lose it in the division; it gives -0.05.
        const int64_t v = c.value;
        const uint64_t m = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
        std::snprintf(buf, sizeof buf, "%s%llu.%02u", v < 0 ? "-" : "", static_cast<unsigned long long>(m / 100),
                      static_cast<unsigned>(m % 100));
        out += buf;
        break;
    }
    case celltable::celltype::time_hm:
        std::snprintf(buf, sizeof buf, "%02d:%02d", c.a, c.b);
        out += buf;
        break;
    case celltable::celltype::time_hms:
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.a, c.b, c.c);
        out += buf;
        break;
    case celltable::celltype::date:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.a, c.b, c.c);
        out += buf;
        break;
    }
}

std::string celltable::write_csv() const {
    const int nrows = rows(), ncols = cols();
    std::string out;
    const auto pos = positions();
    size_t k = 0;
    // positions() comes in the order of these loops, so one index k is enough. Empty cells still
    // get their separators: 1 at (0,0) and 2 at (1,1) give the lines "1;" and ";2" with the
    // default separator.
    for (int r = 0; r < nrows; r++) {
        for (int col = 0; col < ncols; col++) {
            if (col > 0) out += separator;
            if (k < pos.size() && pos[k]->row == r && pos[k]->col == col) csvcell(out, *pos[k++], quotetexts);
        }
        out += '\n';
    }
    return out;
}

std::vector<uint8_t> celltable::write_xls(std::time_t made) const {
    std::vector<cfstream> streams(3);
    streams[0].name = u"Workbook";
    streams[0].data = biff_workbook(*this);
    streams[1].name = u"\x05" u"SummaryInformation";
    streams[1].data = summaryinformation(made ? made : clocknow().now);
    // Entry numbers count the root as 0, so these links name Workbook (1) and the document summary
    // (3), and this stream (2) is the root's child. The format sorts shorter names first: 8, 19
    // and 27 units.
    streams[1].left = 1;
    streams[1].right = 3;
    // The literal is split because D is a hex digit and would be read as part of the \x05 escape.
    streams[2].name = u"\x05" u"DocumentSummaryInformation";
    streams[2].data = documentsummaryinformation();
    return compoundfile(std::move(streams), 2);
}

}  // namespace velt
