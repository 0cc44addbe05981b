/*
 * Copies the device folders' records and the list of collection attempts into PostgreSQL, through
 * a session on request or from a background thread. For a folder, the session reads its cursor,
 * looks up what is new beyond it, writes that in one transaction through foldersend and
 * tablesender, and saves the cursor after the commit. A repeat after a crash in between meets the
 * same keys, which the conflict clauses absorb. The thread works in rounds: folders queued by
 * notify(), or a scan when one is due. Queue, lag and reachability are shared under m_; sending
 * runs outside that lock.
 */
#include "dataout/pgsink.h"

#include "dataout/sinkattempts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "devicedata/connections.h"
#include "devicedata/datamanager.h"
#include "devicedata/devicefolder.h"
#include "devicedata/passwordbox.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "platform/filerights.h"
#include "platform/system.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

const logmodule log_{"pgsk"};

// From this many rows on a table's rows go through COPY; fewer are single statements (no
// temporary table for a handful of events).
constexpr uint64_t copyfromrows = 100;
// COPY data is handed to libpq in chunks of about this size, so memory stays flat.
constexpr size_t copychunkbytes = 256 * 1024;
// maketexts() empties its whole cache on reaching this count, so a long run of different texts
// cannot grow memory without bound. A text met again after that is simply translated anew.
constexpr size_t maxcachedtexts = 4096;
// The wait after a first failed round; endround() doubles it up to the scan interval. With a scan
// every 60 s the waits are 1, 2, 4, 8, 16, 32 and then 60 s.
constexpr uint32_t firstretryms = 1000;
// The wait's condition also reads the global `running`, and a mere change of that flag wakes
// nobody. This timeout bounds how late the thread notices it.
constexpr uint32_t lookms = 200;  // longest wait of the thread between looks at the stop
constexpr char connecttimeoutseconds[] = "10";
constexpr uint32_t stopwaitms = 5000;

// A test ends the process at one of these points to show what survives a kill there.
constexpr char killvariable[] = "VELTCONNECT_TEST_SINK_KILL";
// Does nothing unless the environment variable holds exactly this point's name. The two points in
// sendfolder() lie on either side of the commit, where a crash has different results: nothing
// stored, or rows stored with the old cursor.
void killpoint(const char* where) {
    const char* at = std::getenv(killvariable);
    if (at && std::strcmp(at, where) == 0) platform::killnow();
}

// One target table. `columns` serves the INSERT, the COPY and the SELECT from the staging table
// alike, so the row writers must deliver their values in this very order, and `count` must equal
// the number of columns, since it makes the placeholders.
struct tablespec {
    const char* name;
    const char* columns;
    int count;
    const char* conflict;
};

// The WHERE compares with IS DISTINCT FROM because a plain comparison with a null gives null, not
// true, and would miss a change from or to null. A row that would not change is not written, and
// so does not count in `inserted` either.
const tablespec devicestable{
    "devices", "serial, name, address, last_read, gateway", 5,
    // A sender that does not know the name or the address keeps what another one told.
    "ON CONFLICT (serial) DO UPDATE SET name = coalesce(EXCLUDED.name, devices.name),"
    " address = coalesce(EXCLUDED.address, devices.address),"
    " last_read = EXCLUDED.last_read, gateway = EXCLUDED.gateway, updated = now()"
    " WHERE (devices.name, devices.address, devices.last_read, devices.gateway) IS DISTINCT FROM"
    " (coalesce(EXCLUDED.name, devices.name), coalesce(EXCLUDED.address, devices.address), EXCLUDED.last_read,"
    " EXCLUDED.gateway)"};
// An event already stored stays as it is: a repeat with the same key is dropped, even if its texts
// would now be translated differently.
const tablespec eventstable{"events",
                            "serial, at, seq, code, p1, p2, p3, value, unit, value2, unit2, text_de, text_en", 13,
                            "ON CONFLICT DO NOTHING"};
// In a staged send one INSERT handles all rows, and PostgreSQL refuses to update the same row
// twice in one statement. A batch for a table with DO UPDATE must therefore not hold the same key
// twice.
const tablespec bottlesetstable{"bottlesets", "serial, at, bottles", 3,
                                "ON CONFLICT (serial, at) DO UPDATE SET bottles = EXCLUDED.bottles"
                                " WHERE bottlesets.bottles IS DISTINCT FROM EXCLUDED.bottles"};
const tablespec bottlestable{
    "bottles", "serial, at, bottle, requested, taken, volume_ml, fill_start, fill_minutes, device_word", 9,
    "ON CONFLICT (serial, at, bottle) DO UPDATE SET requested = EXCLUDED.requested, taken = EXCLUDED.taken,"
    " volume_ml = EXCLUDED.volume_ml, fill_start = EXCLUDED.fill_start, fill_minutes = EXCLUDED.fill_minutes,"
    " device_word = EXCLUDED.device_word"
    " WHERE (bottles.requested, bottles.taken, bottles.volume_ml, bottles.fill_start, bottles.fill_minutes,"
    " bottles.device_word) IS DISTINCT FROM (EXCLUDED.requested, EXCLUDED.taken, EXCLUDED.volume_ml,"
    " EXCLUDED.fill_start, EXCLUDED.fill_minutes, EXCLUDED.device_word)"};
const tablespec progstartstable{"programstarts", "serial, at, program, registers", 4,
                                "ON CONFLICT (serial, at, program) DO UPDATE SET registers = EXCLUDED.registers"
                                " WHERE programstarts.registers IS DISTINCT FROM EXCLUDED.registers"};

// Attempts are written once and not changed later, so a repeat after an unsaved cursor is just
// skipped.
const tablespec collectionstable{"collections",
                                 "gateway, address, started, ended, serial, name, result, exit_code, reason, new_events,"
                                 " bytes, clock_difference_s, clock_set",
                                 13, "ON CONFLICT DO NOTHING"};

// Builds rows in COPY's text format: fields parted by tabs, rows ended by a newline. The buffer
// collects many rows; tablesender hands it on and empties it between rows.
class copywriter : public rowwriter {
public:
    std::string buf;
    // Goes through copyfield(), unlike raw(), which appends its value as it is. A tab, newline or
    // backslash given to raw() would therefore break the row apart or change its meaning.
    void text(std::string_view v) override { sep(), copyfield(buf, v); }
    void null() override { sep(), buf += copynull; }
    void number(int64_t v) override {
        sep();
        // The longest int64_t, -9223372036854775808, has 20 characters, so to_chars cannot run out
        // of room here.
        char b[24];
        buf.append(b, std::to_chars(b, b + sizeof b, v).ptr);
    }
    void raw(std::string_view v) override { sep(), buf += v; }
    void endrow() {
        buf += '\n';
        first_ = true;
    }

private:
    // Puts the tab before a field rather than after it, so a row has none at its end; COPY would
    // read a trailing tab as one more, empty column. endrow() resets first_ for the next row.
    void sep() {
        if (!first_) buf += '\t';
        first_ = false;
    }
    bool first_ = true;
};

// Collects one row as statement parameters, the first value for $1 and so on. The default pgvalue
// stands for null. The owner must clear `values` before the next row, or the parameters of two
// rows run together.
class paramwriter : public rowwriter {
public:
    std::vector<pgvalue> values;
    void text(std::string_view v) override { values.emplace_back(std::string(v)); }
    void null() override { values.emplace_back(); }
    void number(int64_t v) override { values.emplace_back(std::to_string(v)); }
    void raw(std::string_view v) override { values.emplace_back(std::string(v)); }
};

// The rows of one table inside the open transaction: through COPY into a temporary table and
// one INSERT from it (bulk), or one INSERT per row.
class tablesender {
public:
    // `rows` runs one INSERT per row; `staged` copies into a temporary table and inserts from
    // there with the conflict clause; `direct` copies straight into the table, where COPY has no
    // conflict clause, so a single duplicate key fails the whole COPY.
    enum class how { rows, staged, direct };
    tablesender(pgconnection& db, const tablespec& t, bool bulk) : tablesender(db, t, bulk ? how::staged : how::rows) {}
    tablesender(pgconnection& db, const tablespec& t, how h) : db_(db), t_(t), bulk_(h != how::rows), how_(h) {}

    // Must succeed before the first row(). From here to finish() or abandon() a COPY keeps the
    // connection busy, so in the bulk modes no other statement may run on it in between.
    bool begin() {
        if (how_ == how::direct)
            return db_.copybegin(std::string("COPY veltconnect.") + t_.name + " (" + t_.columns + ") FROM STDIN", error) ||
                   fail(error);
        if (!bulk_) {
            insert_ = std::string("INSERT INTO veltconnect.") + t_.name + " (" + t_.columns + ") VALUES (";
            // For bottlesets, with a count of 3, this gives "VALUES ($1, $2, $3) " followed by the
            // conflict clause.
            for (int i = 1; i <= t_.count; ++i) insert_ += (i > 1 ? ", $" : "$") + std::to_string(i);
            insert_ += std::string(") ") + t_.conflict;
            return true;
        }
        // The name depends on the table alone, so one transaction can stage a table just once.
        // LIKE does not copy the unique indexes, so known rows get in here and meet the conflict
        // clause in finish(). ON COMMIT DROP, or the rollback, frees the name for the next
        // folder's transaction.
        const std::string temp = std::string("velt_in_") + t_.name;
        const pgresult r = db_.exec("CREATE TEMPORARY TABLE " + temp + " (LIKE veltconnect." + t_.name +
                                    " INCLUDING DEFAULTS) ON COMMIT DROP");
        if (!r.ok) return fail(r.error);
        return db_.copybegin("COPY " + temp + " (" + t_.columns + ") FROM STDIN", error) || fail(error);
    }

    // Hands out the writer for the next row: fill it with one value per column, then call
    // endrow(). In bulk mode it is the shared buffer, which keeps the rows before it.
    rowwriter& row() {
        if (bulk_) return copy_;
        params_.values.clear();
        return params_;
    }

    bool endrow() {
        if (!bulk_) {
            const pgresult r = db_.exec(insert_, params_.values);
            if (!r.ok) return fail(r.error);
            // For an upsert PostgreSQL reports inserted and updated rows together, without those
            // the conflict clause left alone. `inserted` is therefore the number of rows really
            // written, often fewer than were sent.
            inserted += r.affected;
            return true;
        }
        copy_.endrow();
        // The size is checked after a whole row, so a chunk can exceed the limit by up to one row
        // but never cuts one. What stays below the limit is sent by finish().
        if (copy_.buf.size() < copychunkbytes) return true;
        const bool ok = db_.copyput(copy_.buf, error);
        copy_.buf.clear();
        return ok || fail(error);
    }

    // Ends the COPY (bulk) and moves its rows into the table; `after` runs then (bulk only).
    bool finish(const std::string& after = {}) {
        if (!bulk_) return true;
        // The rest of the buffer must go out before copyend(), or the last rows would be missing
        // without any error.
        if (!db_.copyput(copy_.buf, error)) return fail(error);
        copy_.buf.clear();
        copy_.buf.shrink_to_fit();
        pgresult r = db_.copyend();
        if (!r.ok) {
            // Errors in the data, such as a duplicate key, are reported by the server at the end
            // of the COPY. freshevents() reads this state to tell a duplicate, which it can work
            // around, from a real failure.
            state = r.state;
            return fail(r.error);
        }
        if (how_ == how::direct) {
            inserted += r.affected;
            return true;
        }
        r = db_.exec(std::string("INSERT INTO veltconnect.") + t_.name + " (" + t_.columns + ") SELECT " +
                     t_.columns + " FROM velt_in_" + t_.name + " " + t_.conflict);
        if (!r.ok) return fail(r.error);
        inserted += r.affected;
        // `after` runs while the staging table still exists, so it can join against the rows just
        // sent. In row mode there is no such table; the caller has to do the same work row by row.
        if (!after.empty() && !(r = db_.exec(after)).ok) return fail(r.error);
        return true;
    }

    // Leaves a COPY under way (the transaction is rolled back after it).
    void abandon() {
        if (bulk_) db_.copyend("stopped");
    }

    bool bulk() const { return bulk_; }
    uint64_t inserted = 0;
    std::string error;
    std::string state;  // SQLSTATE of a failed COPY

private:
    bool fail(const std::string& e) {
        error = e;
        return false;
    }
    pgconnection& db_;
    const tablespec& t_;
    bool bulk_;
    how how_;
    std::string insert_;
    copywriter copy_;
    paramwriter params_;
};

// Compares in the form serials have as folder names, since the caller's serial comes from a
// folder. The first matching connection wins; with none the address is empty.
std::string addressfor(const std::string& serial) {
    for (const connectionrecord& r : connections().records())
        if (!r.serial.empty() && serialforfolder(r.serial) == serial) return r.url;
    return {};
}

// With an address given, the returned function refers to `o`, so the options must outlive every
// look made with it. Without one, the address is looked up in the connections by serial.
lookoptions lookoptionsfor(const sendoptions& o) {
    lookoptions lo;
    lo.everything = o.everything;
    lo.sinceday = o.sinceday;
    lo.address = o.address.empty() ? std::function<std::string(const std::string&)>(addressfor)
                                   : [&o](const std::string&) { return o.address; };
    lo.gateway = platform::computername();
    return lo;
}

// The new rows of one folder inside the open transaction, table by table. A step that fails
// leaves its message in `error`; the caller rolls the transaction back.
class foldersend {
public:
    foldersend(pgconnection& db, const std::string& folder, const folderlook& look, sendresult& res,
               std::function<bool()> stopped, eventtexts texts)
        : db_(db), folder_(folder), look_(look), serial_(look.device.serial), res_(res), stopped_(std::move(stopped)),
          texts_(std::move(texts)) {}

    // The order matters for bottles: bottlesets() first deletes the surplus bottles of a set read
    // again, then bottles() writes the present ones. The last look at the stop keeps a send that
    // was told to end from being committed.
    bool all() {
        if (!device() || !events() || !bottlesets() || !bottles() || !progstarts()) return false;
        return !stopped_() || fail("stopped");
    }

    std::string error;

private:
    bool fail(const std::string& e) {
        error = e;
        return false;
    }
    // A failed step of `t` ends its COPY first (the transaction is rolled back after it).
    bool fail(tablesender& t) {
        // This form is for a COPY still under way, as after a failed endrow(). After begin() or
        // finish() has failed, or after streamdays(), which abandons its sender itself, the form
        // with a string is used.
        t.abandon();
        return fail(t.error);
    }

    bool device() {
        if (!look_.senddevice) return true;
        tablesender t(db_, devicestable, false);
        // In row mode begin() only builds the statement and cannot fail, so its result is not
        // looked at.
        t.begin();
        look_.device.write(t.row());
        if (!t.endrow()) return fail(t.error);
        res_.newrows += t.inserted;
        return true;
    }

    // Sends new days by the direct way where possible and the rest with conflict handling. With
    // 5040 events of which 5000 lie in fresh days, the direct COPY takes 5000 and the other 40 go
    // as single INSERTs. If the direct way was not taken, `rest` is unchanged and all 5040 go
    // through the staging table.
    bool events() {
        if (look_.days.empty()) return true;
        // Loaded once for all days; writeeventrow() needs it for each event, so it must come
        // before both freshevents() and streamdays().
        regs_ = folderregisters(folder_);
        std::vector<int> rest = look_.days;
        if (!freshevents(rest)) return false;
        if (rest.empty()) return true;
        tablesender t(db_, eventstable,
                      rest.size() == look_.days.size() ? look_.dayevents >= copyfromrows
                                                       : look_.dayevents - look_.freshevents >= copyfromrows);
        if (!t.begin() || !streamdays(t, rest)) return fail(t.error);
        res_.newrows += t.inserted;
        res_.events += streamed_;
        return true;
    }

    // Days the cursor has nothing of are new to the database too, as a rule: they go straight
    // into the table, as fast as a plain COPY, unless the database holds rows of them already
    // (a lost cursor, a rebuild) or one turns up on the way (another sender): then through the
    // staging table like the rest. `rest` keeps the days still to send.
    bool freshevents(std::vector<int>& rest) {
        if (look_.freshevents < copyfromrows) return true;
        // Asks for the whole span from the first fresh day to the end of the last, including days
        // between them that are not fresh. With days 10 and 12 fresh and rows stored for 11, all
        // days take the careful way: slower, but correct. freshdays must be in ascending order for
        // this.
        pgresult r = db_.exec("SELECT 1 FROM veltconnect.events WHERE serial = $1 AND at >= $2 AND at < $3 LIMIT 1",
                              {serial_, daystart(look_.freshdays.front()), daystart(look_.freshdays.back(), 1)});
        if (!r.ok) return fail(r.error);
        if (!r.rows.empty()) return true;
        // An error inside a transaction makes PostgreSQL refuse every further statement until a
        // rollback. The savepoint limits that rollback to the direct COPY, so the device row
        // written before it survives.
        if (!(r = db_.exec("SAVEPOINT velt_direct")).ok) return fail(r.error);
        tablesender direct(db_, eventstable, tablesender::how::direct);
        if (direct.begin() && streamdays(direct, look_.freshdays)) {
            res_.newrows += direct.inserted;
            res_.events += streamed_;
            std::vector<int> changed;
            // Leaves the days that are not fresh. Both lists must be sorted ascending, as
            // set_difference requires.
            std::set_difference(look_.days.begin(), look_.days.end(), look_.freshdays.begin(), look_.freshdays.end(),
                                std::back_inserter(changed));
            rest.swap(changed);
        } else if (direct.state == "23505") {
            if (!(r = db_.exec("ROLLBACK TO SAVEPOINT velt_direct")).ok) return fail(r.error);
        } else {
            return fail(direct.error);
        }
        // Both outcomes need this: the direct events are already added to the result, and those of
        // a rolled back COPY are about to be counted again.
        streamed_ = 0;
        return true;
    }

    // The events of `days` into `t`, which it ends; a stop or a failure leaves `t` abandoned.
    bool streamdays(tablesender& t, const std::vector<int>& days) {
        // Holds one day's entries in memory at a time. The stop is looked at between days, so a
        // day once begun is written to its end.
        for (int day : days) {
            if (stopped_()) {
                t.abandon();
                t.error = "stopped";
                return false;
            }
            for (const logentry& e : readdayfile(folder_, day)) {
                writeeventrow(t.row(), serial_, regs_, day, e, texts_);
                if (!t.endrow()) {
                    t.abandon();
                    return false;
                }
                ++streamed_;
            }
        }
        return t.finish();
    }

    bool bottlesets() {
        if (look_.bottlesets.empty()) return true;
        tablesender sets(db_, bottlesetstable, look_.bottlesets.size() >= copyfromrows);
        if (!sets.begin()) return fail(sets.error);
        for (const bottleentry& b : look_.bottlesets) {
            writebottlesetrow(sets.row(), serial_, b);
            if (!sets.endrow()) return fail(sets);
        }
        // A set read again with fewer bottles keeps only those.
        if (!sets.finish("DELETE FROM veltconnect.bottles b USING velt_in_bottlesets s WHERE b.serial = s.serial"
                         " AND b.at = s.at AND b.bottle > s.bottles"))
            return fail(sets.error);
        if (!sets.bulk()) {
            // The row-mode counterpart of the DELETE given to finish(). writebottlesetrow() yields
            // serial, at and bottles, which are just the three parameters: a set read again with
            // 12 bottles loses its rows for bottle 13 and above.
            for (const bottleentry& b : look_.bottlesets) {
                paramwriter p;
                writebottlesetrow(p, serial_, b);
                const pgresult r =
                    db_.exec("DELETE FROM veltconnect.bottles WHERE serial = $1 AND at = $2 AND bottle > $3", p.values);
                if (!r.ok) return fail(r.error);
            }
        }
        res_.newrows += sets.inserted;
        res_.bottlesets = look_.bottlesets.size();
        return true;
    }

    bool bottles() {
        if (look_.bottlesets.empty()) return true;
        tablesender t(db_, bottlestable, look_.bottlerows >= copyfromrows);
        if (!t.begin()) return fail(t.error);
        for (const bottleentry& b : look_.bottlesets)
            for (int i = 0; i < b.count && i < maxbottles; ++i) {
                writebottlerow(t.row(), serial_, b, i);
                if (!t.endrow()) return fail(t);
            }
        if (!t.finish()) return fail(t.error);
        res_.newrows += t.inserted;
        return true;
    }

    bool progstarts() {
        if (look_.progstarts.empty()) return true;
        tablesender t(db_, progstartstable, look_.progstarts.size() >= copyfromrows);
        if (!t.begin()) return fail(t.error);
        for (const progstartentry& p : look_.progstarts) {
            writeprogstartrow(t.row(), serial_, p);
            if (!t.endrow()) return fail(t);
        }
        if (!t.finish()) return fail(t.error);
        res_.newrows += t.inserted;
        res_.progstarts = look_.progstarts.size();
        return true;
    }

    pgconnection& db_;
    const std::string& folder_;
    const folderlook& look_;
    const std::string& serial_;
    sendresult& res_;
    std::function<bool()> stopped_;
    eventtexts texts_;
    devicerecord regs_;
    uint64_t streamed_ = 0;
};

}  // namespace

// An empty connection string means that no database is wanted, and the result is then empty, not
// an error. A missing, zero or negative scan interval keeps dbconfig's default.
std::optional<dbconfig> configureddatabase() {
    dbconfig c;
    c.conninfo = settings::gettext(dbconnectionsetting).value_or("");
    trimwhitespace(c.conninfo);
    if (c.conninfo.empty()) return std::nullopt;
    c.passwordfile = settings::gettext(dbpasswordfilesetting).value_or("");
    trimwhitespace(c.passwordfile);
    c.sealedpassword = settings::gettext(dbpasswordsetting).value_or("");
    trimwhitespace(c.sealedpassword);
    if (const auto s = settings::getnumber(dbscansetting); s && *s > 0) c.scanseconds = uint32_t(*s);
    return c;
}

// A password comes from the password file or, if none is named, from the sealed setting; with
// neither, the connection is tried without one. One inside the connection string is refused first.
// client_encoding stands after that string like the password, so the string cannot override it.
bool databaseparams(const dbconfig& c, pgparams& out, std::string& error) {
    if (!conninfohasnopassword(c.conninfo, error)) return false;
    std::string password;
    if (!c.passwordfile.empty()) {
        // The rights are checked before the file is read, so a password that others can read is
        // refused, not used.
        switch (platform::rightsof(c.passwordfile)) {
        case platform::filerights::missing: error = "the password file " + c.passwordfile + " cannot be read"; return false;
        case platform::filerights::shared:
            error = "the password file " + c.passwordfile + " may be read by others (it must be 0600 and this user's)";
            return false;
        case platform::filerights::ownerprivate: break;
        }
        std::string text;
        if (!platform::readfile(c.passwordfile, text)) {
            error = "the password file " + c.passwordfile + " cannot be read";
            return false;
        }
        // Takes the first line alone: an editor's final newline, "abc\n" or "abc\r\n", gives
        // "abc". Without a line end find_first_of returns npos and the whole text is the password.
        password = text.substr(0, text.find_first_of("\r\n"));
    } else if (!c.sealedpassword.empty()) {
        if (!passwordbox::isprotected(c.sealedpassword)) {
            error = std::string("the setting ") + dbpasswordsetting +
                    " holds a password in clear; store it with `veltconnect export-db --store-password`";
            return false;
        }
        passwordbox box;
        if (!box.open(appdatadir() + "/" + passwordkeyfile)) {
            error = "the data folder's key cannot be read";
            return false;
        }
        password = box.unseal(c.sealedpassword);
        // A result equal to its input is taken as a failed unsealing; the sealed text must not go
        // to the server as a password.
        if (password == c.sealedpassword) {
            error = "the stored database password cannot be opened with this data folder's key";
            return false;
        }
    }
    // Defaults before the connection string (it overrides them), the password after it.
    // Keepalives end a send to a server that vanished without a word instead of hanging.
    out = {{"application_name", "veltconnect"}, {"connect_timeout", connecttimeoutseconds},
           {"keepalives", "1"},           {"keepalives_idle", "30"},
           {"keepalives_interval", "10"}, {"keepalives_count", "3"},
           {"dbname", c.conninfo},        {"client_encoding", "UTF8"}};
    if (!password.empty()) out.emplace_back("password", password);
    return true;
}

// Seals with the same key file that databaseparams() opens, so the stored value can be used with
// this data folder and not with another one's key.
bool storedatabasepassword(const std::string& password, std::string& error) {
    passwordbox box;
    if (!box.open(appdatadir() + "/" + passwordkeyfile)) {
        error = "the data folder's key cannot be read or made";
        return false;
    }
    const auto sealed = box.seal(password);
    if (!sealed || !settings::settext(dbpasswordsetting, *sealed)) {
        error = "the settings cannot be written";
        return false;
    }
    return true;
}

pgsinksession::pgsinksession(dbconfig c) : config_(std::move(c)) {}
pgsinksession::~pgsinksession() { close(); }

// Clears the schema state too, so that no database id of an earlier connection is compared with a
// cursor; connect() fills it again.
void pgsinksession::close() {
    db_.close();
    schema_ = {};
}

// Returns at once on an open connection and does not test it: a break shows in the next statement,
// whose failure path closes the session so that a later call connects anew.
bool pgsinksession::connect(std::string& error) {
    if (connected()) return true;
    close();
    pgparams params;
    if (!databaseparams(config_, params, error)) return false;
    if (!db_.open(params, error)) return false;
    // Runs on every new connection, as the server behind the same address may by now hold another
    // database. If it fails the connection is closed again, so connected() cannot report one with
    // unusable tables.
    schema_ = ensureschema(db_);
    if (!schema_.ok) {
        error = schema_.error;
        db_.close();
        return false;
    }
    if (schema_.from != schema_.version)
        log_("database tables made or migrated from version %d to %d", schema_.from, schema_.version);
    english_ = translations().languageindex("en");
    return true;
}

// Makes the German and English text of one marked line, keyed by the marked text, because events
// repeat the same few texts. Index 0 gives the German one; if no English table was found, the
// English text stays empty.
void pgsinksession::maketexts(const std::string& marked, std::string& de, std::string& en) {
    auto it = texts_.find(marked);
    if (it == texts_.end()) {
        if (texts_.size() >= maxcachedtexts) texts_.clear();
        std::string g = marked, e = marked;
        translations().translateline(g, 0);
        trimwhitespace(g);
        if (english_ > 0) {
            translations().translateline(e, english_);
            trimwhitespace(e);
        } else {
            e.clear();
        }
        it = texts_.emplace(marked, std::make_pair(databasetext(g), databasetext(e))).first;
    }
    de = it->second.first;
    en = it->second.second;
}

uint64_t pgsinksession::pendingof(const std::string& folder) const {
    // With the sender's own options, or the device row would count as changed.
    const folderlook look = lookatfolder(folder, readcursor(folder), lookoptionsfor(sendoptions{}));
    return look.pending();
}

// Sends one folder's new records as a single transaction: all of them are stored or none. On
// failure `pending` keeps the number still waiting, and the cursor file is untouched, so the next
// call finds the same records again.
sendresult pgsinksession::sendfolder(const std::string& folder, const sendoptions& o) {
    sendresult res;
    dbcursor cursor = readcursor(folder);
    const lookoptions lo = lookoptionsfor(o);
    // Even without a database the folder is looked at, so the caller can show how much is waiting.
    // It is counted against the stored cursor, as the database's id is unknown here.
    if (!connect(res.error)) {
        const folderlook look = lookatfolder(folder, cursor, lo);
        res.found = look.ok;
        res.serial = look.device.serial;
        res.pending = look.pending();
        return res;
    }
    // Another database (or this one made anew) holds nothing the cursor names.
    if (cursor.databaseid != schema_.databaseid) cursor = dbcursor{};
    folderlook look = lookatfolder(folder, cursor, lo);
    res.found = look.ok;
    res.serial = look.device.serial;
    if (!look.ok) {
        res.error = "no device folder at " + folder;
        return res;
    }
    // Noted in the new cursor before it is saved; without it the next call would see another
    // database and send everything again.
    look.after.databaseid = schema_.databaseid;
    if (look.empty()) {
        res.ok = true;
        return res;
    }
    res.pending = look.pending();

    pgresult r = db_.exec("BEGIN");
    if (!r.ok) {
        close();  // the connection broke: the next look connects anew
        res.error = r.error;
        return res;
    }
    // An empty keepgoing means the send is not to be interrupted; the thread passes one that turns
    // false at a stop.
    foldersend send(db_, folder, look, res, [&o] { return o.keepgoing && !o.keepgoing(); },
                    {[this](const std::string& m, std::string& de, std::string& en) { maketexts(m, de, en); }});
    if (!send.all()) {
        res.error = send.error;
        db_.exec("ROLLBACK");
        if (!db_.isopen()) close();
        return res;
    }
    killpoint("beforecommit");
    r = db_.exec("COMMIT");
    // A lost connection leaves open whether the server committed. The cursor stays unsaved in
    // either case, so the rows are sent again, which does no harm if they had arrived.
    if (!r.ok) {
        close();
        res.error = r.error;
        return res;
    }
    killpoint("beforecursor");
    res.ok = true;
    res.pending = 0;
    // Must follow the commit: a cursor saved earlier would skip rows that a failed commit never
    // stored. If saving fails the send still counts as done, and the next one repeats it.
    res.cursorsaved = writecursor(folder, look.after);
    if (!res.cursorsaved) log_("could not save the database cursor of %s", folder.c_str());
    return res;
}

// Sends the collection attempts the way sendfolder() sends a folder, with a cursor of its own
// holding the latest end time sent. `everything` is passed on to the choice of attempts.
sendresult pgsinksession::sendattempts(const std::string& appdatadir, bool everything) {
    sendresult res;
    res.serial = "collections";
    if (!connect(res.error)) return res;
    attemptcursor cursor = readattemptcursor(appdatadir);
    if (cursor.databaseid != schema_.databaseid) cursor = attemptcursor{};
    const std::vector<collector::attempt> list = attemptstosend(appdatadir, cursor, everything);
    res.ok = true;
    if (list.empty()) return res;
    const std::string gateway = platform::computername();
    pgresult r = db_.exec("BEGIN");
    tablesender t(db_, collectionstable, list.size() >= copyfromrows);
    bool ok = r.ok && t.begin();
    for (size_t i = 0; ok && i < list.size(); ++i) {
        writeattemptrow(t.row(), gateway, list[i]);
        ok = t.endrow();
    }
    // Each step runs only if all before it succeeded. After a failure the sender's message is
    // taken if it has one, otherwise that of BEGIN or COMMIT.
    ok = ok && t.finish() && (r = db_.exec("COMMIT")).ok;
    if (!ok) {
        res.ok = false;
        res.error = !t.error.empty() ? t.error : r.error;
        db_.exec("ROLLBACK");
        if (!db_.isopen()) close();
        return res;
    }
    res.attempts = list.size();
    res.newrows = t.inserted;
    // The list need not be sorted by end time, so the latest end is searched for; the cursor
    // cannot move backwards.
    for (const collector::attempt& a : list) cursor.lastend = std::max(cursor.lastend, a.end);
    cursor.databaseid = schema_.databaseid;
    res.cursorsaved = writeattemptcursor(appdatadir, cursor);
    return res;
}

// The thread.

pgsinkthread::~pgsinkthread() { stop(); }

// A second call while the thread runs keeps the first configuration and returns true. The lock is
// held until thread_ is set, so the new thread cannot report its end before its number is stored.
bool pgsinkthread::start(const dbconfig& c, const std::string& datadir) {
    std::lock_guard g(m_);
    if (started_) return true;
    config_ = c;
    datadir_ = datadir;
    stopping_ = false;
    ended_ = false;
    started_ = true;
    thread_ = startthread([this] {
        namethread("pgsinkthread");
        run();
        log_("pgsinkthread exit");
        {
            // Under the lock: once stop() sees the end, the object may go.
            std::lock_guard g(m_);
            ended_ = true;
            cv_.notify_all();
        }
        threadexit();
    });
    if (thread_ == 0) {
        started_ = false;
        ended_ = true;
        return false;
    }
    return true;
}

// Waits for the loop's end and then passes the same limit to jointhreads(). If the loop does not
// end in time started_ stays true, so start() makes no second thread and a later stop(), such as
// the destructor's, waits again.
void pgsinkthread::stop(uint32_t waitms) {
    std::unique_lock lk(m_);
    if (!started_) return;
    stopping_ = true;
    cv_.notify_all();
    if (!cv_.wait_for(lk, std::chrono::milliseconds(waitms), [this] { return ended_.load(); })) return;
    started_ = false;
    const int number = std::exchange(thread_, 0);
    lk.unlock();
    // Its loop is over; its end follows at once (nothing of it is left ending at the exit).
    jointhreads({number}, waitms);
}

// Called when a merge was saved; it does no database work itself, so the caller is not held up.
// The queue is a set: a folder merged five times before the next round is sent once.
void pgsinkthread::notify(const std::string& folder) {
    {
        std::lock_guard g(m_);
        queue_.insert(folder);
    }
    cv_.notify_all();
}

uint64_t pgsinkthread::rounds() const {
    std::lock_guard g(m_);
    return rounds_;
}

// Returns the count reached, which is below `n` if the time ran out. Rounds count when finished,
// not when begun.
uint64_t pgsinkthread::waitrounds(uint64_t n, uint32_t timeoutms) const {
    std::unique_lock lk(m_);
    cv_.wait_for(lk, std::chrono::milliseconds(timeoutms), [&] { return rounds_ >= n; });
    return rounds_;
}

sinklagview pgsinkthread::lag() const {
    std::lock_guard g(m_);
    sinklagview v;
    v.configured = started_;
    v.reachable = reachable_;
    v.problem = problem_;
    const uint64_t now = msnow64();
    for (const auto& [serial, b] : behind_) {
        // Whole seconds, rounded down: 4500 ms behind gives 4. The comparison avoids a huge
        // unsigned difference if the clock reads earlier than the start. The total sums the
        // records but takes the longest wait of the devices, not their sum.
        const uint64_t s = now > b.sincems ? (now - b.sincems) / 1000 : 0;
        v.devices.push_back({serial, b.records, s});
        v.records += b.records;
        v.seconds = std::max(v.seconds, s);
    }
    return v;
}

// Keeps the time at which a device first fell behind; later failures update just the count, so the
// lag shows the age of the oldest gap. Pending 0 removes the entry, and the next gap starts a new
// time.
void pgsinkthread::noteresult(const std::string& folder, const sendresult& r, uint64_t nowms) {
    if (!r.found || r.serial.empty()) return;
    std::lock_guard g(m_);
    if (r.pending == 0) {
        behind_.erase(r.serial);
        return;
    }
    behind& b = behind_[r.serial];
    if (b.records == 0) b.sincems = nowms;
    b.records = r.pending;
}

bool pgsinkthread::keepgoing() const { return running && !stopping_; }

bool pgsinkthread::waitround(uint64_t nextscan, round& out) {
    std::unique_lock lk(m_);
    cv_.wait_for(lk, std::chrono::milliseconds(lookms),
                 [&] { return stopping_ || !running || !queue_.empty() || msnow64() >= nextscan; });
    if (stopping_ || !running) return false;
    // A wait that timed out with nothing to do still gives a round, with no folders and no scan.
    // It leaves plan and reachability as they are but adds to the round count.
    out.scan = msnow64() >= nextscan;
    out.folders.swap(queue_);
    // After a failure, merges do not trigger a try of their own, which could cost a connect
    // timeout each time; the next scan makes it. Before the first try the state is unknown, so a
    // merge is sent at once.
    out.lagonly = !out.scan && !reachable_ && triedonce_;
    return true;
}

sendresult pgsinkthread::pendingresult(pgsinksession& session, const std::string& folder) {
    sendresult r;
    r.serial = serialoffolder(folder);
    r.pending = session.pendingof(folder);
    r.found = true;
    return r;
}

// The folders leave the queue here without being sent. None is lost, because the next scan goes
// over all device folders.
void pgsinkthread::notelag(pgsinksession& session, const std::set<std::string>& folders) {
    for (const std::string& folder : folders) noteresult(folder, pendingresult(session, folder), msnow64());
    std::lock_guard g(m_);
    ++rounds_;
    cv_.notify_all();
}

// Stops sending at the first database failure, so a dead server costs one timeout per round and
// not one per folder. The remaining folders are still counted for the lag. Attempts go out in scan
// rounds after the folders, if these went well.
pgsinkthread::roundoutcome pgsinkthread::sendround(pgsinksession& session, const round& rd) {
    roundoutcome out;
    for (const std::string& folder : rd.folders) {
        if (!keepgoing()) break;
        sendresult r;
        if (out.failed) {
            // The database is away: the rest only shows in the lag.
            r = pendingresult(session, folder);
        } else {
            sendoptions o;
            o.keepgoing = [this] { return keepgoing(); };
            r = session.sendfolder(folder, o);
            // A folder that cannot be found is no fault of the database and does not end the
            // round.
            if (!r.ok && r.found) {
                out.failed = true;
                out.problem = r.error;
            } else {
                out.sent += r.events + r.bottlesets + r.progstarts;
            }
        }
        noteresult(folder, r, msnow64());
    }
    if (rd.scan && !out.failed && keepgoing()) {
        const sendresult r = session.sendattempts(datadir_);
        if (!r.ok) {
            out.failed = true;
            out.problem = r.error;
        }
    }
    return out;
}

// Turns a round's outcome into the state shown to users and the time of the next try. Messages
// come at changes only: a first failure, a new cause, or a recovery. A server away all night with
// the same error gives one message, not one per try.
void pgsinkthread::endround(const round& rd, const roundoutcome& out, retryplan& plan) {
    {
        std::lock_guard g(m_);
        uint64_t waiting = 0;
        for (const auto& [s, b] : behind_) waiting += b.records;
        const bool wasreachable = reachable_, first = !triedonce_;
        const bool looked = !rd.folders.empty() || rd.scan;
        if (looked) triedonce_ = true;
        if (out.failed) {
            if (wasreachable || first || out.problem != problem_) {
                log_("database not reached: %s", out.problem.c_str());
                // libpq's first line says what failed; its hints follow on further lines.
                statusmessages().add("|Datenbank nicht erreichbar:| %s (%llu |Datensätze warten|)",
                                     htmlescape(out.problem.substr(0, out.problem.find('\n'))).c_str(),
                                     static_cast<unsigned long long>(waiting));
            }
            reachable_ = false;
            problem_ = out.problem;
            // The present delay is used first and doubled for the next failure. With scanms at
            // 60000, a delay of 32000 is waited out and then becomes 60000, not 64000.
            plan.nextscan = msnow64() + std::min<uint64_t>(plan.retryms, plan.scanms);
            plan.retryms = uint32_t(std::min<uint64_t>(uint64_t(plan.retryms) * 2, plan.scanms));
        } else if (looked) {
            if (!wasreachable && !first)
                statusmessages().add("|Datenbank wieder erreichbar,| %llu |Datensätze gesendet|",
                                     static_cast<unsigned long long>(out.sent));
            reachable_ = true;
            problem_.clear();
            plan.retryms = firstretryms;
            // A round started by a merge leaves the scan time alone; otherwise steady merges would
            // push the scan off again and again.
            if (rd.scan) plan.nextscan = msnow64() + plan.scanms;
        }
        ++rounds_;
    }
    cv_.notify_all();
}

// The session belongs to this function and so to this thread, and needs no lock. config_ is read
// without one as start() sets it before the thread exists.
void pgsinkthread::run() {
    pgsinksession session(config_);
    retryplan plan;
    plan.nextscan = 0;  // at once: the backlog of earlier runs
    plan.retryms = firstretryms;
    plan.scanms = uint64_t(config_.scanseconds) * 1000;
    while (keepgoing()) {
        round rd;
        if (!waitround(plan.nextscan, rd)) break;
        // While the database is away a saved merge shows in the lag; the next try sends it.
        if (rd.lagonly) {
            notelag(session, rd.folders);
            continue;
        }
        // A scan adds all folders to those already queued; the set keeps each one single.
        if (rd.scan)
            for (const std::string& d : devicefolders(datadir_)) rd.folders.insert(d);
        const roundoutcome out = sendround(session, rd);
        // A stop makes the running send fail with "stopped". Leaving here keeps that from being
        // reported as an unreachable database.
        if (!keepgoing()) break;
        endround(rd, out, plan);
    }
}

// Made on first use and shared by the hooks, the merge listener and sinklag(), so all of them see
// the same queue and state.
pgsinkthread& programsink() {
    static pgsinkthread t;
    return t;
}

sinklagview sinklag() { return programsink().lag(); }

void installpgsink() {
    // After the languages (stage state): the event texts are made in both. Before the worker
    // threads: the data manager's listeners are set before it runs.
    startup::addhook(startup::stage::handlers, "database sink", [] {
        const auto c = configureddatabase();
        // Without a configured database the hook still succeeds; neither listener nor thread is
        // set up, and the program runs without a sink.
        if (!c) return true;
        onmergesaved([](const std::string& folder) { programsink().notify(folder); });
        log_("sending the device folders' records to the database");
        return programsink().start(*c, appdatadir());
    });
    startup::addhook(startup::stage::shutdown, "database sink", [] {
        // A send that hangs in the network must not hold the shutdown: the process's end waits
        // for every thread within its own limit.
        programsink().stop(stopwaitms);
        return true;
    });
}

}  // namespace velt
