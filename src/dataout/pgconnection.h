// One connection to a PostgreSQL server through libpq. Every value from outside travels as a
// statement parameter or inside COPY data (copyfield escapes it), never inside the SQL text.
// Not thread-safe: one thread uses a connection at a time.
//
//   pgconnection db;
//   if (!db.open(params, error)) ...
//   pgresult r = db.exec("SELECT name FROM veltconnect.devices WHERE serial = $1", {serial});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;

namespace velt {

using pgvalue = std::optional<std::string>;  // nullopt is SQL NULL

struct pgresult {
    bool ok = false;
    std::string error;   // the server's or libpq's message when not ok
    std::string state;   // SQLSTATE when the server sent one
    std::vector<std::vector<pgvalue>> rows;
    uint64_t affected = 0;  // rows inserted, updated or deleted

    // The first column of the first row, or nothing.
    pgvalue first() const { return rows.empty() || rows[0].empty() ? pgvalue{} : rows[0][0]; }
};

// Keyword and value pairs for libpq; a first "dbname" pair may hold a whole connection string
// (it is expanded, and later pairs override what it says).
using pgparams = std::vector<std::pair<std::string, std::string>>;

class pgconnection {
public:
    pgconnection() = default;
    ~pgconnection();
    pgconnection(const pgconnection&) = delete;
    pgconnection& operator=(const pgconnection&) = delete;

    bool open(const pgparams& params, std::string& error);
    void close();
    bool isopen() const;

    pgresult exec(const std::string& sql, const std::vector<pgvalue>& params = {});

    // COPY ... FROM STDIN: begin, put any number of chunks, then end (commit the data to the
    // statement) or abort it with a reason (the statement fails, and so its transaction).
    bool copybegin(const std::string& sql, std::string& error);
    bool copyput(std::string_view chunk, std::string& error);
    pgresult copyend(const char* abortreason = nullptr);

private:
    pg_conn* conn_ = nullptr;
};

// Whether a connection string (keywords or URI) is one libpq reads and names no password: a
// password belongs in a private file or the sealed store, never in settings.xml. False with the
// reason otherwise.
bool conninfohasnopassword(const std::string& conninfo, std::string& error);

// Appends a field of COPY's text format: backslash, tab, line ends escaped; nullopt is \N.
void copyfield(std::string& out, std::string_view value);
constexpr std::string_view copynull = "\\N";

// A text that a UTF-8 database takes: bytes that are no valid UTF-8 become "?" (a device text
// that is broken must not stop everything after it).
std::string databasetext(std::string_view text);

}  // namespace velt
