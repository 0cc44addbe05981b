// The sink in this process against a real PostgreSQL server: what a folder sends, once; the
// configuration of the password; the database away and back; the schema's migration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app/assembly.h"
#include "collector/attempts.h"
#include "devicedata/datamanager.h"
#include "devicedata/devicefolder.h"
#include "device/communicatorthread.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "samplersim_launcher.h"
#include "dataout/pgschema.h"
#include "dataout/pgsink.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "pgfixture.h"
#include "webui/webtranslate.h"

namespace velt {
namespace {

using testsupport::folderfixture;
using testsupport::sharedcluster;
using testsupport::testdatabase;

// Each case gets its own temporary folder, a database in the shared cluster and one device folder
// with known records. Without a server SetUp skips, and GoogleTest then leaves out the case's
// body, so the bodies may dereference sharedcluster() unchecked.
class pgsinktest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sharedcluster()) GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(db.make(*sharedcluster(), dir)) << sharedcluster()->error;
        process().appdatadir = dir.path();
        settings::reset();
        settings::load(dir / "settings.xml");
        settings::settext(dbconnectionsetting, db.conninfo);
        settings::settext(dbpasswordfilesetting, db.passwordfile);
        translations().loadall(false);
        dev.make(dir.path(), "SK4_20417", "Klär Nord");
        // Three events on the 17th and one on the 18th make the four that the cases count from;
        // the bottle sets hold 24 and 12 bottles, 36 together.
        dev.writeday(2026, 12, 17, day17);
        dev.writeday(2026, 12, 18, {{6, 0, 0, 1, 0, 0, 0, 0}});
        dev.writebottles({testsupport::bottleset(17, 8, 24), testsupport::bottleset(18, 8, 12)});
        dev.writeprogstarts({testsupport::programstart(17, 3)});
    }
    // Opens a new session from the settings as they stand at the call, so a case can change them
    // between two sends. What has been sent is remembered in the folder's dbcursor file, not in
    // the session; with everything set, the folder goes again in spite of it.
    sendresult send(bool everything = false) {
        pgsinksession s(*configureddatabase());
        sendoptions o;
        o.everything = everything;
        return s.sendfolder(dev.folder, o);
    }

    // Members are destroyed in reverse order, so dir has to stay first: db and dev are made with
    // its path and must go before it does.
    testsupport::tempfolder dir;
    testdatabase db;
    folderfixture dev;
    // Program 3 started, a temperature with the battery voltage, a sample of 250 ml.
    const std::vector<logentry> day17 = {
        {2, 6, 0, 0, 3, 0, 0, 0}, {24, 6, 5, 0, 2345, 1234, 0, 0}, {10, 6, 10, 0, 1, 250, 0, 0}};
};

TEST_F(pgsinktest, sendsafoldersnewrecordsonce) {
    sendresult r = send();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.events, 4u);
    EXPECT_EQ(db.count("events"), 4);
    EXPECT_EQ(db.count("devices"), 1);
    EXPECT_EQ(db.count("bottlesets"), 2);
    EXPECT_EQ(db.count("bottles"), 36);
    EXPECT_EQ(db.count("programstarts"), 1);
    auto& pg = *sharedcluster();
    EXPECT_EQ(pg.value(db.name, "SELECT name || '|' || last_read FROM veltconnect.devices"),
              "Klär Nord|2026-12-19 10:20:30");
    // concat_ws leaves out NULL arguments, so a start without a unit ends at the value 3 with no
    // separator after it.
    EXPECT_EQ(pg.value(db.name, "SELECT concat_ws('|', at, text_de, text_en, value, unit) FROM veltconnect.events"
                                " WHERE code = 2"),
              "2026-12-17 06:00:00|Programm 3 Start|Program 3 start|3");
    // Both raw numbers are hundredths: 2345 becomes 23.45 and 1234 becomes 12.34. The sample
    // volume checked next goes through unscaled.
    EXPECT_EQ(pg.value(db.name, "SELECT concat_ws('|', value, unit, value2, unit2) FROM veltconnect.events"
                                " WHERE code = 24"),
              "23.45|°C|12.34|V");
    EXPECT_EQ(pg.value(db.name, "SELECT concat_ws('|', value, unit) FROM veltconnect.events WHERE code = 10"),
              "250|ml");
    EXPECT_EQ(pg.value(db.name, "SELECT registers[4] FROM veltconnect.programstarts"), "9");

    // Nothing new: nothing sent.
    r = send();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.events + r.bottlesets + r.progstarts, 0u);

    // One event more on a day: that day goes again, the database gains the one.
    std::vector<logentry> more = day17;
    more.push_back({33, 7, 0, 0, 1250, 0, 0, 0});
    dev.writeday(2026, 12, 17, more);
    r = send();
    ASSERT_TRUE(r.ok) << r.error;
    // events counts what was sent, newrows what the table gained: the day's three old events go
    // out with the new one, but the total rises from 4 to 5.
    EXPECT_EQ(r.events, 4u);
    EXPECT_EQ(r.newrows, 1u);
    EXPECT_EQ(db.count("events"), 5);

    // Without its cursor the whole folder goes again and changes nothing.
    std::filesystem::remove(dev.folder + "/dbcursor");
    r = send();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.events, 5u);
    EXPECT_EQ(r.newrows, 0u);
    EXPECT_EQ(db.count("events"), 5);
    EXPECT_EQ(db.count("bottles"), 36);

    // A bottle set read again with fewer bottles keeps only those; a bottle taken more is updated.
    auto shorter = testsupport::bottleset(17, 8, 10);
    shorter.bottles[0].taken = 4;
    dev.writebottles({shorter, testsupport::bottleset(18, 8, 12)});
    r = send();
    ASSERT_TRUE(r.ok) << r.error;
    // The set of the 18th is unchanged and isn't sent. 10 bottles of the 17th and 12 of the 18th
    // leave 22 of the 36, so the 14 dropped ones are deleted in the database too.
    EXPECT_EQ(r.bottlesets, 1u);
    EXPECT_EQ(db.count("bottles"), 22);
    EXPECT_EQ(pg.value(db.name, "SELECT taken FROM veltconnect.bottles WHERE bottle = 1 AND at::date = '2026-12-17'"),
              "4");
}

TEST_F(pgsinktest, manyeventsgothroughcopy) {
    std::vector<logentry> many;
    // One event per second, so no two share a time: i = 1999 gives 00:33:19. With the four of
    // SetUp that makes 2004.
    for (int i = 0; i < 2000; ++i) many.push_back({24, i / 3600, i / 60 % 60, i % 60, 2000 + i % 100, 1200, 0, 0});
    dev.writeday(2026, 12, 16, many);
    std::vector<bottleentry> sets;
    for (int d = 1; d <= 28; ++d)
        for (int h = 0; h < 5; ++h) sets.push_back(testsupport::bottleset(d, h, 2));
    dev.writebottles(sets);
    const sendresult r = send();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(db.count("events"), 2004);
    EXPECT_EQ(db.count("bottlesets"), 140);
    EXPECT_EQ(db.count("bottles"), 280);
    // This needs everything set: with the cursor in place a plain send would find nothing to send,
    // and the zero would prove nothing.
    EXPECT_EQ(send(true).newrows, 0u);  // the same through COPY again: no-ops
}

// Another sender writes one of the same events meanwhile: the straight COPY meets its key,
// waits for its commit and falls back to the staging table, and nothing is lost or doubled.
TEST_F(pgsinktest, asendermeetingthesamerowsmeanwhilefallsbacktothestagingtable) {
    std::vector<logentry> many;
    for (int i = 0; i < 500; ++i) many.push_back({24, i / 3600, i / 60 % 60, i % 60, 2000 + i, 1200, 0, 0});
    dev.writeday(2026, 12, 16, many);
    ASSERT_TRUE(send().ok);  // the tables are made
    auto& pg = *sharedcluster();
    // The first send filled the events as well; emptying the table and dropping the cursor makes
    // the next one write the whole folder into tables that already exist.
    ASSERT_TRUE(pg.exec(db.name, "TRUNCATE veltconnect.events"));
    std::filesystem::remove(dev.folder + "/dbcursor");

    PGconn* other = pg.connect(db.name);
    ASSERT_NE(other, nullptr) << pg.error;
    auto run = [&](const char* sql) { PQclear(PQexec(other, sql)); };
    // The row stays uncommitted until COMMIT below. Until then PostgreSQL can't tell whether the
    // key is taken, so another insert of that key waits on a lock.
    run("BEGIN");
    // The same event as i = 250 in the day file: 250 seconds are 00:04:10, and 2000 + 250 is 2250.
    run("INSERT INTO veltconnect.events (serial, at, seq, code, p1, p2, p3)"
        " VALUES ('SK4_20417', '2026-12-16 00:04:10', 0, 24, 2250, 1200, 0)");
    sendresult r;
    // The send blocks on that lock, so it runs in its own thread while this one commits. r belongs
    // to that thread until join() and is read after it.
    std::thread sender([&] { r = send(); });
    // Once the sink's COPY waits for the other's row, the other commits.
    bool waiting = false;
    // Looks up to 600 times, 50 ms apart, so for about 30 seconds. On a timeout the loop just
    // ends: the commit must still come before the join, or the join could wait for a sender that
    // is held by the lock.
    for (int i = 0; i < 600 && !waiting; ++i) {
        waiting = pg.count(db.name, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") > 0;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run("COMMIT");
    sender.join();
    PQfinish(other);
    EXPECT_TRUE(waiting);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(db.count("events"), 504);
    EXPECT_EQ(r.newrows, 503u);  // every event but the other sender's
}

// Where the password may come from, and where not.
TEST_F(pgsinktest, passwordcomesonlyfromaprivatefileorthesealedstore) {
    // Each row changes a working setup and names a piece of the error that must follow, if one
    // must. The loop restores the working setup before each row, so the rows don't depend on their
    // order.
    struct testcase {
        const char* what;
        std::function<void()> setup;
        const char* error;  // "" = connects
    };
    const std::string file = db.passwordfile;
    const std::vector<testcase> cases = {
        {"private file", [] {}, ""},
        {"file others may read", [&] { ::chmod(file.c_str(), 0644); }, "may be read by others"},
        {"missing file", [&] { settings::settext(dbpasswordfilesetting, file + ".none"); }, "cannot be read"},
        {"password in the connection string",
         [&] {
             settings::settext(dbconnectionsetting, db.conninfo + " password=" + testsupport::pgcluster::password);
         },
         "holds a password"},
        {"clear text in dbpassword",
         [&] {
             settings::settext(dbpasswordfilesetting, "");
             settings::settext(dbpasswordsetting, testsupport::pgcluster::password);
         },
         "in clear"},
        {"sealed store",
         [&] {
             settings::settext(dbpasswordfilesetting, "");
             std::string e;
             ASSERT_TRUE(storedatabasepassword(testsupport::pgcluster::password, e)) << e;
         },
         ""},
        {"no password at all", [&] { settings::settext(dbpasswordfilesetting, ""); }, "password"},
        // The test server has no TLS: a connection string that demands it reaches libpq as written.
        {"sslmode passed through",
         [&] {
             std::string c = db.conninfo;
             // 15 is the length of sslmode=disable. The text has to be in conninfo: without it
             // find() would give npos and replace() would throw.
             c.replace(c.find("sslmode=disable"), 15, "sslmode=require");
             settings::settext(dbconnectionsetting, c);
         },
         "SSL"},
    };
    for (const testcase& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(file.c_str(), 0600);
        settings::settext(dbconnectionsetting, db.conninfo);
        settings::settext(dbpasswordfilesetting, file);
        settings::settext(dbpasswordsetting, "");
        // Without the cursor the whole folder is due in each round, so a refused send has records
        // to report as pending.
        std::filesystem::remove(dev.folder + "/dbcursor");
        c.setup();
        const sendresult r = send();
        if (*c.error == 0) {
            EXPECT_TRUE(r.ok) << r.error;
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            EXPECT_GT(r.pending, 0u);
        }
    }
    // The settings never hold the password in clear.
    EXPECT_EQ(dir.read("settings.xml").find(testsupport::pgcluster::password), std::string::npos);
}

TEST_F(pgsinktest, databasestoppedandstartedleavesabacklogthatgoeswhenitisback) {
    settings::setnumber(dbscansetting, 1);
    pgsinkthread sink;
    ASSERT_TRUE(sink.start(*configureddatabase(), dir.path()));
    // Tests the lag first and then waits for the next round, at most 600 times, so a state already
    // reached returns at once. A false result means that none of the looks met the condition.
    auto waitfor = [&](const std::function<bool(const sinklagview&)>& done) {
        for (int i = 0; i < 600; ++i) {
            const sinklagview v = sink.lag();
            if (done(v)) return true;
            sink.waitrounds(sink.rounds() + 1, 1000);
        }
        return false;
    };
    ASSERT_TRUE(waitfor([&](const sinklagview& v) { return v.reachable && db.count("events") == 4; }));

    sharedcluster()->stop();
    std::vector<logentry> more = day17;
    more.push_back({33, 7, 0, 0, 1250, 0, 0, 0});
    more.push_back({33, 7, 1, 0, 1260, 0, 0, 0});
    dev.writeday(2026, 12, 17, more);
    sink.notify(dev.folder);
    // The day file now holds five events, but the lag has to show 2: it counts the records still
    // to be sent, not the size of the day.
    ASSERT_TRUE(waitfor([](const sinklagview& v) { return !v.reachable && v.records == 2; }));
    EXPECT_EQ(sink.lag().devices.at(0).serial, "SK4_20417");
    // A merge saved while the database is known to be away shows in the lag by the round that
    // takes it (the one under way at the notify may not).
    more.push_back({33, 7, 2, 0, 1270, 0, 0, 0});
    more.push_back({33, 7, 3, 0, 1280, 0, 0, 0});
    dev.writeday(2026, 12, 17, more);
    const uint64_t before = sink.rounds();
    sink.notify(dev.folder);
    sink.waitrounds(before + 2, 60000);
    EXPECT_EQ(sink.lag().records, 4u);

    ASSERT_TRUE(sharedcluster()->start()) << sharedcluster()->error;
    ASSERT_TRUE(waitfor([](const sinklagview& v) { return v.reachable && v.records == 0; }));
    sink.stop();
    // Four from SetUp and four written during the outage. The sink is stopped first, so nothing is
    // still being sent during the count.
    EXPECT_EQ(db.count("events"), 8);
    bool away = false, back = false;
    for (const std::string& l : statusmessages().lines()) {
        away |= l.find("Datenbank nicht erreichbar") != std::string::npos;
        back |= l.find("Datenbank wieder erreichbar") != std::string::npos;
    }
    EXPECT_TRUE(away);
    EXPECT_TRUE(back);
}

TEST_F(pgsinktest, collectionattemptsgoonceincludingonewrittenlate) {
    const collector::attemptstore store(dir.path());
    // A failed attempt has no serial, exit code 3 and a reason with a comma and quotes, which must
    // reach the table unchanged. It ends 5000 ms after its start, hence the interval 00:00:05.
    auto attempt = [](int64_t start, collector::attemptresult r, std::optional<int64_t> clock) {
        collector::attempt a;
        a.start = start;
        a.end = start + 5000;
        a.address = "10.0.0.7:23";
        a.serial = r == collector::attemptresult::ok ? "SK4_20417" : "";
        a.result = r;
        a.exitcode = r == collector::attemptresult::ok ? 0 : 3;
        a.reason = r == collector::attemptresult::ok ? "" : "no connection, \"refused\"";
        a.newevents = 12;
        a.clockdiff = clock;
        return a;
    };
    const int64_t t0 = 1797700000000;  // December 2026
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.append(attempt(t0 + i * 60000, i == 1 ? collector::attemptresult::failed
                                                                 : collector::attemptresult::ok,
                                         i == 0 ? std::optional<int64_t>(-7) : std::nullopt)));
    pgsinksession s(*configureddatabase());
    sendresult r = s.sendattempts(dir.path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.attempts, 3u);
    EXPECT_EQ(db.count("collections"), 3);
    // Five values are asked for and four come back: the failed attempt has no clock difference,
    // and concat_ws leaves out the NULL.
    EXPECT_EQ(sharedcluster()->value(db.name, "SELECT concat_ws('|', result, exit_code, reason, clock_difference_s,"
                                              " ended - started) FROM veltconnect.collections WHERE result = 'failed'"),
              "failed|3|no connection, \"refused\"|00:00:05");
    // A record whose write came after the cursor moved, of an attempt that started before.
    ASSERT_TRUE(store.append(attempt(t0 + 30000, collector::attemptresult::ok, std::nullopt)));
    // The late record starts at t0 + 30 s, between the first and the second attempt. A cursor that
    // compared start times alone would pass it over.
    r = s.sendattempts(dir.path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.newrows, 1u);
    EXPECT_EQ(db.count("collections"), 4);
    EXPECT_EQ(s.sendattempts(dir.path(), true).newrows, 0u);
    EXPECT_EQ(db.count("collections"), 4);
}

TEST_F(pgsinktest, migratesthepreviousversionandrefusesanewerone) {
    {
        // This connection object ends with the scope, before the sink opens its own. It builds the
        // schema one version back, which is version 1, as the migrated database lists 1,2 below.
        pgconnection c;
        pgparams params;
        std::string error;
        ASSERT_TRUE(databaseparams(*configureddatabase(), params, error)) << error;
        ASSERT_TRUE(c.open(params, error)) << error;
        const schemastate v1 = ensureschema(c, pgschemaversion - 1);
        ASSERT_TRUE(v1.ok) << v1.error;
    }
    auto& pg = *sharedcluster();
    ASSERT_TRUE(pg.exec(db.name, "INSERT INTO veltconnect.events (serial, at, seq, code, p1, p2, p3)"
                                 " VALUES ('OLD1', '2020-01-01 00:00:00', 0, 6, 0, 0, 0)"))
        << pg.error;
    // to_regclass gives NULL for a table that doesn't exist, seen here as an empty string; the
    // collections table comes with version 2.
    EXPECT_EQ(pg.value(db.name, "SELECT to_regclass('veltconnect.collections')"), "");

    sendresult r = send();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pg.value(db.name, "SELECT string_agg(version::text, ',' ORDER BY version) FROM veltconnect.schema_version"),
              "1,2");
    EXPECT_EQ(pg.value(db.name, "SELECT to_regclass('veltconnect.collections')"), "veltconnect.collections");
    EXPECT_EQ(db.count("events"), 5);  // the older row kept

    ASSERT_TRUE(pg.exec(db.name, "INSERT INTO veltconnect.schema_version (version) VALUES (99)"));
    // A new day gives the send something to write. It must be refused because of version 99 before
    // that, so the count stays at 5.
    dev.writeday(2026, 12, 19, {{6, 1, 0, 0, 0, 0, 0, 0}});
    r = send();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("newer"), std::string::npos) << r.error;
    EXPECT_EQ(db.count("events"), 5);
}

// A device read in this process: its merge hands the folder to the sink, which sends it without
// waiting for a scan.
TEST_F(pgsinktest, amergeinthisprocesshandsthefoldertothesink) {
    samplersim::Launcher sim;
    ASSERT_TRUE(sim.start({"--no-tcp", "--pty", dir / "ttyACM0", "--days", "10"}));
    setenv("VELTCONNECT_SERIAL_PORTS", sim.pty_link.c_str(), 1);
    settings::setnumber(dbscansetting, 3600);  // one look at the start, then only what is handed over
    static pgsinkthread sink;                   // the data manager's listener outlives the case
    registermainthread();
    app::installparts();
    // sink is static, so the lambda can use it without a capture and remains valid once this case
    // has ended.
    onmergesaved([](const std::string& folder) { sink.notify(folder); });
    ASSERT_TRUE(sink.start(*configureddatabase(), dir.path()));
    // Lets the look at the start finish before the device is read, so that it can't be what finds
    // the new folder.
    sink.waitrounds(1, 60000);
    ASSERT_NE(workers::communicator().start(), 0);
    ASSERT_NE(workers::datamanager().start(), 0);
    const auto read = workers::communicator().post(cmd::connect{}).wait(120000);
    ASSERT_TRUE(read && read->ok);
    ASSERT_EQ(read->merge.wait(120000), true);
    // Counts the events in the log files by size, at 11 bytes a record: 110 bytes are 10 events.
    long infolder = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir / ("dev_" + serialforfolder(sim.serial))))
        if (f.path().filename().string().rfind("log_", 0) == 0) infolder += long(std::filesystem::file_size(f.path()) / 11);
    for (int i = 0; i < 600 && db.count("events WHERE serial = '" + serialforfolder(sim.serial) + "'") != infolder; ++i)
        sink.waitrounds(sink.rounds() + 1, 100);
    // Without this, an empty folder and an empty table would agree at zero.
    EXPECT_GT(infolder, 0);
    EXPECT_EQ(db.count("events WHERE serial = '" + serialforfolder(sim.serial) + "'"), infolder);
    sink.stop();
    // The flag has to fall before the queues are woken, or a worker could wake, find running still
    // true and go back to waiting.
    running = false;
    workers::communicator().queue().wakeall();
    workers::datamanager().queue().wakeall();
    threadexit();
    EXPECT_TRUE(waitallthreads(12000));
    running = true;  // the cases after this one
}

}  // namespace
}  // namespace velt

// The file has its own main because the cluster environment must be registered before
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment and deletes it, hence the bare new.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new velt::testsupport::clusterenvironment);
    return RUN_ALL_TESTS();
}
