/*
 * Turns the API's tables into text and their columns into JSON schemas. A cell is a variant that
 * goes through a visitor with one overload for each alternative, so a new cell type needs an
 * overload in both celljson and csvcell. Decimals stay a whole number with a count of places until
 * decimaltext spells them out for either writer. The JSON type keeps keys in the order they were
 * added, so fields come out in column order.
 */
#include "dataout/apirows.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "foundation/text.h"

namespace velt {

namespace {

using json = nlohmann::ordered_json;

json celljson(const apicell& c) {
    struct visit {
        json operator()(std::monostate) const { return nullptr; }
        json operator()(const std::string& s) const { return s; }
        json operator()(int64_t v) const { return v; }
        // Without decimals the value stays an integer: as a double, 190 would be written 190.0 and
        // values beyond 2^53 could lose digits.
        json operator()(const decimalcell& d) const {
            if (d.decimals == 0) return d.value;
            // The nearest double of the exact decimal (read without the locale).
            const std::string text = decimaltext(d);
            double v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            return v;
        }
        json operator()(bool b) const { return b; }
        json operator()(const std::vector<int64_t>& v) const { return v; }
    };
    return std::visit(visit{}, c);
}

// Quotes even an empty text, so in CSV it reads "" while a null cell leaves the field empty.
void csvtext(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

void csvcell(std::string& out, const apicell& c) {
    struct visit {
        std::string& out;
        void operator()(std::monostate) const {}
        void operator()(const std::string& s) const { csvtext(out, s); }
        void operator()(int64_t v) const { out += std::to_string(v); }
        void operator()(const decimalcell& d) const { out += decimaltext(d); }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        // An empty list leaves the field empty, just as null does; only the JSON tells them apart
        // ([] and null).
        void operator()(const std::vector<int64_t>& v) const {
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ' ';
                out += std::to_string(v[i]);
            }
        }
    };
    std::visit(visit{out}, c);
}

const char* typename_(celltype t) {
    switch (t) {
    case celltype::text: return "string";
    case celltype::integer: return "integer";
    case celltype::number: return "number";
    case celltype::boolean: return "boolean";
    case celltype::integers: return "array";
    }
    return "string";
}

}  // namespace

// Value -5 with 2 decimals: scale 100, whole part 0, remainder 5 padded to two digits, giving
// "-0.05". The sign is written separately because the whole part 0 would lose it. At most 18
// decimals are possible, as 10^19 does not fit in int64_t.
std::string decimaltext(const decimalcell& d) {
    int64_t scale = 1;
    for (int i = 0; i < d.decimals; ++i) scale *= 10;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart.
    const uint64_t a = d.value < 0 ? uint64_t(0) - uint64_t(d.value) : uint64_t(d.value);
    std::string out = (d.value < 0 ? "-" : "") + std::to_string(a / uint64_t(scale));
    if (d.decimals > 0) appendf(out, ".%0*llu", d.decimals, static_cast<unsigned long long>(a % uint64_t(scale)));
    return out;
}

std::string tablejson(const apitable& t) {
    const std::vector<apicolumn>& cols = *t.columns;
    json rows = json::array();
    for (const apirow& r : t.rows) {
        json o = json::object();
        // A row shorter than the columns lacks the remaining keys here, while tablecsv still
        // writes their commas; cells beyond the columns are dropped by both.
        for (size_t i = 0; i < cols.size() && i < r.size(); ++i) o[std::string(cols[i].name)] = celljson(r[i]);
        rows.push_back(std::move(o));
    }
    json all = json::object();
    all[std::string(t.name)] = std::move(rows);
    if (t.paged) all["next"] = t.next ? json(*t.next) : json(nullptr);
    return all.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string tablecsv(const apitable& t) {
    const std::vector<apicolumn>& cols = *t.columns;
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i) out += ',';
        out += cols[i].name;
    }
    out += "\r\n";
    for (const apirow& r : t.rows) {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i) out += ',';
            if (i < r.size()) csvcell(out, r[i]);
        }
        out += "\r\n";
    }
    return out;
}

nlohmann::ordered_json rowschema(const std::vector<apicolumn>& columns) {
    json props = json::object();
    json required = json::array();
    // Nullable columns are required too: a null cell is written as a key with the value null, not
    // left out.
    for (const apicolumn& c : columns) {
        json p = {{"type", typename_(c.type)}, {"description", c.description}};
        if (c.type == celltype::integers) p["items"] = {{"type", "integer"}};
        if (!c.pattern.empty()) p["pattern"] = c.pattern;
        if (c.nullable) p["nullable"] = true;
        props[std::string(c.name)] = std::move(p);
        required.push_back(c.name);
    }
    return {{"type", "object"}, {"additionalProperties", false}, {"required", required}, {"properties", props}};
}

nlohmann::ordered_json answerschema(std::string_view name, const std::vector<apicolumn>& columns, bool paged) {
    json props = {{std::string(name), {{"type", "array"}, {"items", rowschema(columns)}}}};
    json required = json::array({name});
    if (paged) {
        props["next"] = {{"type", "string"},
                         {"nullable", true},
                         {"description", "the cursor of the next page (the parameter after); null on the last page"}};
        required.push_back("next");
    }
    return {{"type", "object"}, {"additionalProperties", false}, {"required", required}, {"properties", props}};
}

}  // namespace velt
