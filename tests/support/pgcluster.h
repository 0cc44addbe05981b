// A PostgreSQL server of a test's own: a temporary cluster made with initdb and started with
// pg_ctl on a free loopback port, stopped and removed when the object goes. PostgreSQL refuses
// to run as root, so a test run as root runs the server as the user "veltpg" (scripts/lib.sh
// makes it). Host connections need the password (scram-sha-256), so the tests pass it the way
// the program is told it. Link libpq.
//
//   testsupport::pgcluster pg;
//   ASSERT_TRUE(pg.start()) << pg.error;
//   pg.createdatabase("t1");
//   pg.value("t1", "SELECT count(*) FROM veltconnect.events");
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tempfolder.h"

namespace velt::testsupport {

class pgcluster {
public:
    static constexpr const char* user = "velt";
    static constexpr const char* password = "pg-test-secret";

    pgcluster() = default;
    pgcluster(const pgcluster&) = delete;
    pgcluster& operator=(const pgcluster&) = delete;
    ~pgcluster() {
        stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Why the server is not there (no PostgreSQL installed, no user to run it as, ...).
    std::string error;

    bool start() {
        if (!made_ && !make()) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ == 0 || attempt > 0) port_ = freeport();
            const std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                                     " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50";
            if (run(bin("pg_ctl") + " -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o '" + opts +
                    "' start"))
                return running_ = true;
        }
        error = "pg_ctl start failed: " + readfile(dir_ + "/server.log");
        return false;
    }

    void stop() {
        if (running_) run(bin("pg_ctl") + " -D " + dir_ + "/data -w -t 60 -m fast stop");
        running_ = false;
    }

    int port() const { return port_; }

    // A connection string for the program (no password: it comes from a file or the store).
    std::string conninfo(const std::string& db) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + db + " user=" + user + " sslmode=disable";
    }

    bool createdatabase(const std::string& db) { return exec("postgres", "CREATE DATABASE " + db); }

    // Runs SQL of the test's own; false (with error) when it fails.
    bool exec(const std::string& db, const std::string& sql) {
        PGconn* c = connect(db);
        if (!c) return false;
        PGresult* r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) error = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        return ok;
    }

    // The first value of a query's answer ("" for NULL or none; "error: ..." when it fails).
    std::string value(const std::string& db, const std::string& sql) {
        PGconn* c = connect(db);
        if (!c) return "error: " + error;
        PGresult* r = PQexec(c, sql.c_str());
        std::string out;
        if (PQresultStatus(r) != PGRES_TUPLES_OK) out = std::string("error: ") + PQresultErrorMessage(r);
        else if (PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(c);
        return out;
    }
    long count(const std::string& db, const std::string& sql) { return std::atol(value(db, sql).c_str()); }

    const std::string& folder() const { return dir_; }

    // A connection of the test's own (PQfinish it), or null with error.
    PGconn* connect(const std::string& db) {
        const std::string info = conninfo(db) + " password=" + password;
        PGconn* c = PQconnectdb(info.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            error = PQerrorMessage(c);
            PQfinish(c);
            return nullptr;
        }
        return c;
    }

private:
    static std::string bin(const std::string& tool) { return std::string(VELT_PG_BINDIR) + "/" + tool; }

    // As the server's user when we are root.
    bool run(const std::string& command, const std::string& log = "") {
        const std::string line = asroot_ ? "runuser -u veltpg -- " + command : command;
        return std::system((line + " >>" + (log.empty() ? dir_ + "/tools.log" : log) + " 2>&1").c_str()) == 0;
    }

    bool make() {
        if (!std::filesystem::exists(bin("initdb"))) {
            error = "PostgreSQL's initdb is not installed (Debian's postgresql)";
            return false;
        }
        asroot_ = ::geteuid() == 0;
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (asroot_) {
            const passwd* pw = ::getpwnam("veltpg");
            if (!pw) {
                error = "no user veltpg to run PostgreSQL as (scripts/test makes it)";
                return false;
            }
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
        sweep();
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("velt-pg-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            error = "no temporary folder";
            return false;
        }
        dir_ = pattern;
        std::ofstream(dir_ + "/pw") << password << "\n";
        if (::chown(dir_.c_str(), uid, gid) != 0 || ::chown((dir_ + "/pw").c_str(), uid, gid) != 0) {
            error = "cannot give the cluster's folder to its user";
            return false;
        }
        if (!run(bin("initdb") + " -D " + dir_ + "/data -U " + user + " --pwfile=" + dir_ +
                 "/pw --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C --no-sync")) {
            error = "initdb failed: " + readfile(dir_ + "/tools.log");
            return false;
        }
        return made_ = true;
    }

    // A test program that died (a sanitizer's stop, a kill) left its server running: the clusters
    // of programs that are gone are stopped and removed. Their folders name their program's pid.
    void sweep() {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("velt-pg-", 0) != 0) continue;
            const long pid = std::atol(name.c_str() + 8);
            if (pid <= 0 || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
            const std::string old = e.path().string();
            run(bin("pg_ctl") + " -D " + old + "/data -m immediate -w -t 30 stop", old + "/tools.log");
            std::filesystem::remove_all(old, ec);
        }
    }

    static int freeport() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    std::string dir_;
    int port_ = 0;
    bool made_ = false;
    bool running_ = false;
    bool asroot_ = false;
};

}  // namespace velt::testsupport
