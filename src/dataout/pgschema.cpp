/*
 * Creates or upgrades the program's tables in a PostgreSQL database up to a wanted version.
 * Everything happens in one transaction: take a lock, read the recorded version, run the missing
 * steps in order and record each, set up time partitioning where the extension exists, read the
 * database's id, commit. A failure on the way rolls all of it back, so the tables stay at the
 * version they had.
 */
#include "dataout/pgschema.h"

#include <cstdlib>
#include <vector>

namespace velt {

namespace {

// Any constant that other programs are unlikely to take for their own advisory lock.
constexpr char schemalock[] = "SELECT pg_advisory_xact_lock(7305151427)";

// Version n is steps[n - 1]. A step is never changed once released: a new version adds one.
const std::vector<std::vector<const char*>>& steps() {
    // The tables are created without IF NOT EXISTS: the recorded version alone makes sure a step
    // runs once, and a table of the same name from elsewhere makes the step fail instead of being
    // taken over. The single row put into instance gives the database its id. The key of events
    // contains the time column, which TimescaleDB demands of a unique index on a partitioned
    // table.
    static const std::vector<std::vector<const char*>> s = {
        {
            // 1: devices, their events, bottle sets and program starts.
            "CREATE TABLE veltconnect.instance ("
            " id uuid PRIMARY KEY DEFAULT gen_random_uuid(),"
            " created timestamptz NOT NULL DEFAULT now())",
            "INSERT INTO veltconnect.instance DEFAULT VALUES",
            "CREATE TABLE veltconnect.devices ("
            " serial text PRIMARY KEY,"
            " name text,"
            " address text,"
            " last_read timestamp,"
            " gateway text,"
            " updated timestamptz NOT NULL DEFAULT now())",
            "CREATE TABLE veltconnect.events ("
            " serial text NOT NULL,"
            " at timestamp NOT NULL,"
            " seq smallint NOT NULL,"
            " code smallint NOT NULL,"
            " p1 integer NOT NULL,"
            " p2 integer NOT NULL,"
            " p3 integer NOT NULL,"
            " value numeric,"
            " unit text,"
            " value2 numeric,"
            " unit2 text,"
            " text_de text,"
            " text_en text,"
            " PRIMARY KEY (serial, at, seq, code, p1, p2, p3))",
            "CREATE TABLE veltconnect.bottlesets ("
            " serial text NOT NULL,"
            " at timestamp NOT NULL,"
            " bottles smallint NOT NULL,"
            " PRIMARY KEY (serial, at))",
            "CREATE TABLE veltconnect.bottles ("
            " serial text NOT NULL,"
            " at timestamp NOT NULL,"
            " bottle smallint NOT NULL,"
            " requested integer NOT NULL,"
            " taken integer NOT NULL,"
            " volume_ml integer NOT NULL,"
            " fill_start timestamp,"
            " fill_minutes integer NOT NULL,"
            " device_word integer NOT NULL,"
            " PRIMARY KEY (serial, at, bottle))",
            "CREATE TABLE veltconnect.programstarts ("
            " serial text NOT NULL,"
            " at timestamp NOT NULL,"
            " program smallint NOT NULL,"
            " registers integer[] NOT NULL,"
            " PRIMARY KEY (serial, at, program))",
        },
        {
            // 2: the collector's attempts.
            "CREATE TABLE veltconnect.collections ("
            " gateway text NOT NULL,"
            " address text NOT NULL,"
            " started timestamptz NOT NULL,"
            " ended timestamptz,"
            " serial text,"
            " name text,"
            " result text NOT NULL,"
            " exit_code integer,"
            " reason text,"
            " new_events integer,"
            " bytes bigint,"
            " clock_difference_s bigint,"
            " clock_set boolean,"
            " PRIMARY KEY (gateway, address, started))",
            "CREATE INDEX collections_serial ON veltconnect.collections (serial, started)",
        },
    };
    // The length of this list is the highest version ensureschema accepts as a target.
    return s;
}

}  // namespace

// Needs an open connection with no transaction running: a BEGIN inside one only warns, and the
// COMMIT or ROLLBACK here would then end the caller's work too.
schemastate ensureschema(pgconnection& db, int target) {
    schemastate st;
    // Keeps the first error and ignores the outcome of the ROLLBACK. After an error PostgreSQL
    // refuses further statements until the transaction ends, so without it the connection would be
    // of no use to the caller. Fields already filled, such as from, stay filled; only ok tells
    // success.
    auto fail = [&](const pgresult& r) {
        st.error = r.error;
        db.exec("ROLLBACK");
        return st;
    };
    // Checked before BEGIN, so there is nothing to roll back. It also keeps the index in the loop
    // below within the list.
    if (target < 1 || target > int(steps().size())) {
        st.error = "no such schema version";
        return st;
    }
    pgresult r = db.exec("BEGIN");
    if (!r.ok) return fail(r);
    // The lock must come first: two programs starting at once could otherwise both find the schema
    // missing and collide while creating it. The second waits here, then reads the version the
    // first has committed. The lock goes with the transaction, by COMMIT or ROLLBACK.
    for (const char* sql : {schemalock, "CREATE SCHEMA IF NOT EXISTS veltconnect",
                            "CREATE TABLE IF NOT EXISTS veltconnect.schema_version ("
                            " version integer PRIMARY KEY,"
                            " applied timestamptz NOT NULL DEFAULT now())"}) {
        if (!(r = db.exec(sql)).ok) return fail(r);
    }
    if (!(r = db.exec("SELECT coalesce(max(version), 0) FROM veltconnect.schema_version")).ok) return fail(r);
    // A new database has no version rows, so coalesce gives 0 and all steps up to the target are
    // run.
    st.from = std::atoi(r.first().value_or("0").c_str());
    // Tables of a newer version are left untouched, as this program does not know their layout. An
    // equal version passes and simply finds no step to run.
    if (st.from > target) {
        st.error = "the database's tables are of version " + std::to_string(st.from) + ", newer than this program's " +
                   std::to_string(target);
        db.exec("ROLLBACK");
        return st;
    }
    // From version 1 to target 2 only steps()[1] runs and a row with 2 is added; from 0 both steps
    // run, each with its own row.
    for (int v = st.from + 1; v <= target; ++v) {
        for (const char* sql : steps()[size_t(v - 1)])
            if (!(r = db.exec(sql)).ok) return fail(r);
        // Written in the same transaction as the step's tables, so the recorded version and the
        // tables cannot disagree.
        if (!(r = db.exec("INSERT INTO veltconnect.schema_version (version) VALUES ($1)", {std::to_string(v)})).ok)
            return fail(r);
    }
    // With TimescaleDB in this database the events are partitioned by time. (Creating the
    // extension is the database owner's choice: it needs the server's preload setting.)
    if (!(r = db.exec("SELECT 1 FROM pg_extension WHERE extname = 'timescaledb'")).ok) return fail(r);
    // Runs on each call, not just on an upgrade, so an extension installed later is picked up next
    // time. An events table already partitioned is left as it is, and rows already in a plain one
    // are moved over.
    if (!r.rows.empty()) {
        if (!(r = db.exec("SELECT create_hypertable('veltconnect.events', 'at', if_not_exists => true,"
                          " migrate_data => true)"))
                 .ok)
            return fail(r);
        st.hypertable = true;
    }
    // The table comes from step 1, which has run by now, since the target is at least 1.
    if (!(r = db.exec("SELECT id::text FROM veltconnect.instance LIMIT 1")).ok) return fail(r);
    st.databaseid = r.first().value_or("");
    // COMMIT can fail as well, so version and ok are set only after it.
    if (!(r = db.exec("COMMIT")).ok) return fail(r);
    st.version = target;
    st.ok = true;
    return st;
}

}  // namespace velt
