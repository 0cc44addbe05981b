// The answers of the data API as tables: named, typed columns and rows of cells, written as
// JSON (an object with the rows as an array of objects under the table's name, and the next
// page's cursor where there is one) or as CSV (a heading row of the column names, then the
// same rows). Both writers take the same table, so the two forms always carry the same rows,
// and the OpenAPI document describes each table from the same columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velt {

enum class celltype {
    text,
    integer,
    number,    // a decimal: JSON number, CSV with a point before the decimals
    boolean,
    integers,  // a list of integers: JSON array, CSV one field with the numbers space-separated
};

struct apicolumn {
    std::string_view name;
    celltype type = celltype::text;
    bool nullable = false;
    std::string_view description;
    std::string_view pattern = {};  // texts only: a pattern every value matches (the schema's)
};

struct decimalcell {
    int64_t value = 0;
    int decimals = 0;  // value / 10^decimals
};

using apicell = std::variant<std::monostate, std::string, int64_t, decimalcell, bool, std::vector<int64_t>>;
using apirow = std::vector<apicell>;  // one cell per column, in column order

struct apitable {
    std::string_view name;                     // "events": the JSON key of the rows
    const std::vector<apicolumn>* columns = nullptr;
    std::vector<apirow> rows;
    std::optional<std::string> next;           // the cursor of the next page, when pages are asked for
    bool paged = false;                        // the answer has a "next" (null on the last page)
};

// {"<name>": [{column: cell, ...}, ...], "next": cursor}. Texts that are no valid UTF-8 have
// their bad bytes replaced with U+FFFD, so the JSON is valid for any device text.
std::string tablejson(const apitable& t);
// Heading row and rows, comma-separated, CRLF line ends (RFC 4180); every text field quoted
// with its quotes doubled; null cells empty.
std::string tablecsv(const apitable& t);

// The JSON schema of one row of a table, and of the whole answer (OpenAPI 3.0 form).
nlohmann::ordered_json rowschema(const std::vector<apicolumn>& columns);
nlohmann::ordered_json answerschema(std::string_view name, const std::vector<apicolumn>& columns, bool paged);

// A decimal as text: "-1.25", "190".
std::string decimaltext(const decimalcell& d);

}  // namespace velt
