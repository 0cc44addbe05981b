// celltable: a sparse table of typed cells, written as CSV text or as a one-sheet XLS workbook
// (BIFF8 in a compound file). Setting a cell appends a record; a position's first record wins.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace velt {

class celltable {
public:
    enum class celltype : uint8_t { text, integer, hundredths, time_hm, time_hms, date };

    struct cell {
        int row = 0;
        int col = 0;
        celltype type = celltype::integer;
        int32_t value = 0;          // integer, hundredths
        int a = 0, b = 0, c = 0;    // hour/minute/second or day/month/year
        std::string text;
    };

    char separator = ';';
    bool quotetexts = true;

    void set_text(int row, int col, std::string_view utf8);
    void set_integer(int row, int col, int32_t v);
    void set_hundredths(int row, int col, int32_t v);
    void set_time(int row, int col, int hour, int minute);
    void set_time(int row, int col, int hour, int minute, int second);
    void set_date(int row, int col, int day, int month, int year);
    void reset() { cells_.clear(); }

    // Highest row + 1 and highest column + 1 over all cells; an empty table counts 1 and 1.
    int rows() const;
    int cols() const;

    // The first record of every occupied position, rows in order, then columns.
    std::vector<const cell*> positions() const;
    const std::vector<cell>& cells() const { return cells_; }

    std::string write_csv() const;
    // made: when the workbook was made (calendar time), for its properties; 0: now.
    std::vector<uint8_t> write_xls(std::time_t made = 0) const;

    // Days from 30 December 1899 (the spreadsheet date serial).
    static int32_t dateserial(int day, int month, int year);

private:
    cell& add(int row, int col, celltype t);
    std::vector<cell> cells_;
};

}  // namespace velt
