/*
 * Runs SQL statements and COPY streams over one libpq connection and copies the answers into plain
 * C++ values. A connection is opened first; then statements run one at a time, or a COPY is begun,
 * fed and ended before the next statement. Failures come back as text and, where the server sent
 * one, an SQLSTATE. The password check at the end only parses a string and needs no connection.
 */
#include "dataout/pgconnection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "foundation/text.h"

namespace velt {

namespace {

// libpq ends its messages with a line break, which would disturb a log line; null becomes an empty
// text.
std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    trimwhitespace(s);
    return s;
}

pgresult failure(std::string error) {
    pgresult r;
    r.error = std::move(error);
    return r;
}

// Takes over r and frees it, so the caller must not touch it afterwards. A null r means libpq
// could not even make a result, and then only the connection knows why.
pgresult takeresult(PGresult* r, pg_conn* conn) {
    pgresult out;
    if (!r) {
        out.error = trimmed(PQerrorMessage(conn));
        return out;
    }
    const ExecStatusType status = PQresultStatus(r);
    out.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!out.ok) {
        out.error = trimmed(PQresultErrorMessage(r));
        // A status that is unwanted but no error, such as an empty query, may carry no message of
        // its own.
        if (out.error.empty()) out.error = trimmed(PQerrorMessage(conn));
        if (const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE)) out.state = s;
    } else {
        const int rows = PQntuples(r), cols = PQnfields(r);
        out.rows.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            std::vector<pgvalue>& row = out.rows.emplace_back();
            // PQgetvalue gives an empty string for NULL too, so only PQgetisnull tells them apart.
            // The bytes are copied because PQclear frees them.
            for (int j = 0; j < cols; ++j)
                row.push_back(PQgetisnull(r, i, j) ? pgvalue{} : pgvalue{std::string(PQgetvalue(r, i, j), size_t(PQgetlength(r, i, j)))});
        }
        const char* n = PQcmdTuples(r);
        // The count comes as text: "3" after inserting three rows, empty for a statement like
        // CREATE TABLE, which becomes 0. A SELECT reports its rows here as well.
        out.affected = n && *n ? std::strtoull(n, nullptr, 10) : 0;
    }
    PQclear(r);
    return out;
}

}  // namespace

pgconnection::~pgconnection() { close(); }

bool pgconnection::open(const pgparams& params, std::string& error) {
    close();
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    // libpq finds the end of both arrays by a null keyword. The pointers lead into params, which
    // outlives the call.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection and must be copied before close frees it.
        error = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
        close();
        return false;
    }
    // The server's notices ("already exists, skipping") are no news for anyone.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    return true;
}

void pgconnection::close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

// Tells what libpq last knew and asks no server: a dropped link shows only after a call has failed
// on it.
bool pgconnection::isopen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

pgresult pgconnection::exec(const std::string& sql, const std::vector<pgvalue>& params) {
    if (!conn_) return failure("not connected");
    std::vector<const char*> values;
    values.reserve(params.size());
    // A null pointer is how libpq is told SQL NULL; an empty string stays an empty string.
    for (const pgvalue& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Without parameters the text may hold several statements; with them PostgreSQL takes exactly
    // one. The last 0 asks for results as text.
    PGresult* r = params.empty() ? PQexec(conn_, sql.c_str())
                                 : PQexecParams(conn_, sql.c_str(), int(params.size()), nullptr, values.data(),
                                                nullptr, nullptr, 0);
    return takeresult(r, conn_);
}

bool pgconnection::copybegin(const std::string& sql, std::string& error) {
    if (!conn_) {
        error = "not connected";
        return false;
    }
    PGresult* r = PQexec(conn_, sql.c_str());
    const bool in = r && PQresultStatus(r) == PGRES_COPY_IN;
    if (!in) {
        pgresult res = takeresult(r, conn_);
        // A statement that succeeds without being a COPY leaves no error text, so it needs this
        // one. takeresult has already freed r.
        error = res.error.empty() ? "COPY did not start" : res.error;
        return false;
    }
    PQclear(r);
    return true;
}

bool pgconnection::copyput(std::string_view chunk, std::string& error) {
    if (chunk.empty()) return true;
    if (PQputCopyData(conn_, chunk.data(), int(chunk.size())) != 1) {
        error = trimmed(PQerrorMessage(conn_));
        return false;
    }
    return true;
}

pgresult pgconnection::copyend(const char* abortreason) {
    if (!conn_) return failure("not connected");
    // A null reason ends the data normally; any text makes the server fail the COPY.
    if (PQputCopyEnd(conn_, abortreason) != 1) return failure(trimmed(PQerrorMessage(conn_)));
    // The COPY's own result, then nothing; the first failure is the one to tell.
    pgresult last;
    last.ok = true;
    // Reads until null, because the next PQexec would discard a result left behind, and its error
    // with it.
    while (PGresult* r = PQgetResult(conn_)) {
        pgresult one = takeresult(r, conn_);
        if (last.ok) last = std::move(one);
    }
    return last;
}

bool conninfohasnopassword(const std::string& conninfo, std::string& error) {
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) {
        error = "the database connection string cannot be read: " + trimmed(err ? err : "out of memory");
        if (err) PQfreemem(err);
        return false;
    }
    bool clear = false;
    // The array lists the keywords libpq knows and ends with a null keyword; val is null for those
    // the string does not set. An empty password counts as none.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) clear = true;
    PQconninfoFree(options);
    if (clear) error = "the database connection string holds a password; keep it in a private file or the sealed store";
    return !clear;
}

}  // namespace velt
