// The program's sends against a real PostgreSQL server: `read` against the simulated sampler
// with a database set up (killed before and after its commit, three at once) and `export-db`.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "pgfixture.h"
#include "samplersim_launcher.h"

extern char** environ;

namespace velt {
namespace {

namespace fs = std::filesystem;
using testsupport::sharedcluster;
using testsupport::testdatabase;

// One gateway: a data folder, its simulated sampler and the program run on it.
struct gateway {
    testsupport::tempfolder dir;
    samplersim::Launcher sim;
    std::string out, err;

    bool start(const std::string& serial) {
        return sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--password", "pw", "--serial", serial,
                          "--days", "20"});
    }
    void settings(const testdatabase* db, const std::string& extra = "") {
        const std::string ftp = "  <ftpport>" + std::to_string(sim.ftp_port) + "</ftpport>\r\n" + extra;
        dir.write("data/settings.xml",
                  db ? testsupport::dbsettingsxml(*db, ftp)
                     : "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n" + ftp + "</settings>\r\n");
    }
    // `veltconnect LINE --datadir DATA` with the environment `env`; its exit code (128 + signal
    // when a signal ended it).
    int run(const std::string& env, const std::string& line, const std::string& input = "") {
        if (!input.empty()) dir.write("stdin", input);
        const std::string in = input.empty() ? "</dev/null" : "<" + (dir / "stdin");
        const std::string cmd = env + " timeout -s ABRT -k 10 200 '" + std::string(VELT_PROGRAM) + "' " + line +
                                " --datadir '" + (dir / "data") + "' >'" + (dir / "out") + "' 2>'" + (dir / "err") +
                                "' " + in;
        const int status = std::system(cmd.c_str());
        out = dir.read("out");
        err = dir.read("err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int read(const std::string& env = "") {
        return run("VELTCONNECT_PASSWORD=pw " + env, "read tcp 127.0.0.1:" + std::to_string(sim.tcp_port) + " " + sim.user);
    }
    std::string folder() const { return dir / ("data/dev_" + foldername()); }
    std::string foldername() const {
        std::string s = sim.serial;
        for (char& c : s)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    }
    // The events of the device folder's day files.
    long folderevents() const {
        long n = 0;
        for (const auto& f : fs::directory_iterator(folder()))
            if (f.path().filename().string().rfind("log_", 0) == 0) n += long(fs::file_size(f.path()) / 11);
        return n;
    }
    long folderbottlesets() const {
        std::ifstream in(folder() + "/bottlelog");
        long n = 0;
        for (std::string l; std::getline(in, l);) n += l.rfind("0,", 0) == 0;
        return n;
    }
};

class pgprogram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sharedcluster()) GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(db.make(*sharedcluster(), dbdir)) << sharedcluster()->error;
    }
    long events(const std::string& serial) {
        return sharedcluster()->count(db.name, "SELECT count(*) FROM veltconnect.events WHERE serial = '" + serial + "'");
    }
    testsupport::tempfolder dbdir;
    testdatabase db;
};

// A kill before the commit leaves nothing; after it, before the cursor moved, the next send finds
// every record there already. Either way the next read leaves the database equal to the folder.
TEST_F(pgprogram, killedbetweencopyandcommitorbeforethecursorthenextsendisexact) {
    const struct {
        const char* at;
        bool committed;
    } cases[] = {{"beforecommit", false}, {"beforecursor", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        gateway g;
        ASSERT_TRUE(g.start("SK4-20417"));
        testdatabase one;
        ASSERT_TRUE(one.make(*sharedcluster(), g.dir));
        g.settings(&one);
        EXPECT_EQ(g.read(std::string("VELTCONNECT_TEST_SINK_KILL=") + c.at), 128 + SIGKILL) << g.out << g.err;
        const long infolder = g.folderevents();
        ASSERT_GT(infolder, 100);  // enough for COPY
        EXPECT_EQ(one.count("events"), c.committed ? infolder : 0);
        EXPECT_FALSE(fs::exists(g.folder() + "/dbcursor"));

        EXPECT_EQ(g.read(), 0) << g.out << g.err;
        EXPECT_NE(g.out.find("records to the database"), std::string::npos) << g.out;
        EXPECT_EQ(one.count("events"), g.folderevents());
        EXPECT_EQ(one.count("bottlesets"), g.folderbottlesets());
        EXPECT_TRUE(fs::exists(g.folder() + "/dbcursor"));
    }
}

TEST_F(pgprogram, threegatewaysatoncewriteexactcounts) {
    gateway g[3];
    const char* serials[] = {"SK4-31", "SK4-32", "SK4-33"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g[i].start(serials[i]));
        g[i].settings(&db);
    }
    // A fresh database: all three make the schema at once, too.
    int codes[3] = {-1, -1, -1};
    std::vector<std::thread> runs;
    for (int i = 0; i < 3; ++i) runs.emplace_back([&, i] { codes[i] = g[i].read(); });
    for (auto& t : runs) t.join();
    long total = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(serials[i]);
        EXPECT_EQ(codes[i], 0) << g[i].out << g[i].err;
        EXPECT_EQ(g[i].err.find("database"), std::string::npos) << g[i].err;
        EXPECT_EQ(events(g[i].foldername()), g[i].folderevents());
        total += g[i].folderevents();
    }
    EXPECT_EQ(db.count("events"), total);
    EXPECT_EQ(db.count("devices"), 3);
    EXPECT_EQ(sharedcluster()->value(db.name, "SELECT string_agg(address, ',' ORDER BY serial) FROM veltconnect.devices"),
              "127.0.0.1:" + std::to_string(g[0].sim.tcp_port) + ",127.0.0.1:" + std::to_string(g[1].sim.tcp_port) +
                  ",127.0.0.1:" + std::to_string(g[2].sim.tcp_port));
}

TEST_F(pgprogram, readwhilethedatabaseisawaykeepsthebacklog) {
    gateway g;
    ASSERT_TRUE(g.start("SK4-20417"));
    testdatabase away = db;
    away.conninfo = "host=127.0.0.1 port=1 dbname=none user=velt sslmode=disable connect_timeout=5";
    g.settings(&away);
    EXPECT_EQ(g.read(), 0) << g.out << g.err;  // the read itself succeeded
    EXPECT_NE(g.err.find("records wait in the device folder"), std::string::npos) << g.err;
    g.settings(&db);
    EXPECT_EQ(g.read(), 0) << g.out << g.err;
    EXPECT_EQ(events(g.foldername()), g.folderevents());
}

// The program's own sink: the backlog of reads made meanwhile (by `read`, with the database
// away) goes at its start, and a read after that at its next look.
TEST_F(pgprogram, theprogramsendswhatreadsleftbehind) {
    gateway g;
    ASSERT_TRUE(g.start("SK4-20417"));
    g.settings(nullptr);
    ASSERT_EQ(g.read(), 0) << g.out << g.err;
    g.settings(&db, "  <dbscanseconds>1</dbscanseconds>\r\n");
    const std::string program = VELT_PROGRAM, data = g.dir / "data", log = g.dir / "program.log";
    std::vector<std::string> args = {program, "--no-window", "--port", "0", "--datadir", data};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Waits (bounded) for the database to hold the folder's events.
    auto caughtup = [&] {
        for (int i = 0; i < 600 && events(g.foldername()) != g.folderevents(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return events(g.foldername()) == g.folderevents();
    };
    EXPECT_TRUE(caughtup());
    fs::remove(db.passwordfile);  // the program has its connection; `read` sends nothing now
    EXPECT_EQ(g.read(), 0) << g.out << g.err;
    EXPECT_TRUE(caughtup());
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << g.dir.read("program.log");
}

TEST_F(pgprogram, exportdbsendsafolderforafirstfillandarebuild) {
    gateway g;
    ASSERT_TRUE(g.start("SK4-20417"));
    g.settings(nullptr);
    ASSERT_EQ(g.read(), 0) << g.out << g.err;  // no database: the folder only
    EXPECT_EQ(g.run("", "export-db"), 1);
    EXPECT_NE(g.err.find("no database set up"), std::string::npos) << g.err;

    g.settings(&db);
    const long infolder = g.folderevents();
    struct {
        std::string line;
        int code;
        std::string says;
        long events;
    } cases[] = {
        {"export-db --since 2999-01-01", 0, "sent SK4_20417: 0 events", 0},
        {"export-db", 0, "sent SK4_20417: " + std::to_string(infolder) + " events", infolder},
        {"export-db dev_SK4_20417", 0, "(0 rows new in the database)", infolder},
        {"export-db NOSUCH", 1, "no device folder", infolder},
        {"export-db --since 2026-13-01", 2, "--since needs a date", infolder},
        {"export-db --store-password SK4", 2, "stands alone", infolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(g.run("", c.line), c.code) << g.out << g.err;
        EXPECT_NE((g.out + g.err).find(c.says), std::string::npos) << g.out << g.err;
        EXPECT_EQ(db.count("events"), c.events);
    }

    // A rebuilt database: the sealed password instead of the file, and everything again.
    ASSERT_TRUE(sharedcluster()->exec(db.name, "DROP SCHEMA veltconnect CASCADE"));
    EXPECT_EQ(g.run("", "export-db --store-password", std::string(testsupport::pgcluster::password) + "\n"), 0)
        << g.err;
    const std::string settings = g.dir.read("data/settings.xml");
    EXPECT_EQ(settings.find(testsupport::pgcluster::password), std::string::npos);
    EXPECT_NE(settings.find("<dbpassword>sbx1_"), std::string::npos) << settings;
    std::string sealedonly = g.dir.read("data/settings.xml");
    const size_t from = sealedonly.find("<dbpasswordfile>"), to = sealedonly.find("</dbpasswordfile>");
    ASSERT_NE(to, std::string::npos);
    sealedonly.erase(from, to + 17 - from);
    g.dir.write("data/settings.xml", sealedonly);
    fs::remove(db.passwordfile);
    EXPECT_EQ(g.read(), 0) << g.out << g.err;  // the cursor names the dropped database: all goes
    EXPECT_EQ(events(g.foldername()), g.folderevents()) << g.out << g.err;
}

}  // namespace
}  // namespace velt
