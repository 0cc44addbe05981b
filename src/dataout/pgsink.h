// The PostgreSQL sink: a device folder's records into a database, exactly once.
//
// After a merge that saved records, the device's new records (sinkfolder.h says which) go to
// the database in one transaction: the device row, its events, bottle sets with their bottles
// and its program starts; large batches through COPY into a temporary table and one INSERT
// ... ON CONFLICT from it, small ones as single statements. The tables' natural keys make a
// record sent twice a no-op, so several gateways may write one database, and a crash between
// the commit and the cursor costs nothing. While the database is away the records stay in the
// device folders (the backlog) and go once it is back.
//
// Settings (settings.xml):
//   dbconnection    libpq connection string, keywords ("host=db port=5432 dbname=samplers
//                   user=gateway sslmode=verify-full") or a URI; sslmode and every other keyword
//                   pass through to libpq. Empty or missing: no database, no sink.
//   dbpasswordfile  a file only this user may read (0600) holding the password in its first line
//   dbpassword      the password sealed with the data folder's key (`export-db --store-password`)
//   dbscanseconds   how often the program looks at every device folder for records not sent and
//                   tries an unreachable database again (default 60)
// A password in clear inside dbconnection or dbpassword is refused: settings.xml is no place for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataout/pgconnection.h"
#include "dataout/pgschema.h"
#include "dataout/sinkfolder.h"

namespace velt {

constexpr char dbconnectionsetting[] = "dbconnection";
constexpr char dbpasswordfilesetting[] = "dbpasswordfile";
constexpr char dbpasswordsetting[] = "dbpassword";
constexpr char dbscansetting[] = "dbscanseconds";
constexpr uint32_t dbscandefaultseconds = 60;

struct dbconfig {
    std::string conninfo;
    std::string passwordfile;
    std::string sealedpassword;
    uint32_t scanseconds = dbscandefaultseconds;
};

// The configuration in the settings; none when no database is set up.
std::optional<dbconfig> configureddatabase();
// libpq's parameters for the configuration, or false with the reason.
bool databaseparams(const dbconfig& c, pgparams& out, std::string& error);
// Seals a password with the data folder's key into the setting dbpassword.
bool storedatabasepassword(const std::string& password, std::string& error);

struct sendoptions {
    bool everything = false;  // the whole folder, whatever its cursor says (a rebuild)
    int sinceday = 0;         // yyyymmdd: nothing older
    std::function<bool()> keepgoing;  // false: stop (the transaction is abandoned)
    std::string address;      // the device's address when the caller knows it (a read over TCP)
};

struct sendresult {
    bool ok = false;
    std::string error;
    bool found = true;        // false: no device folder there
    std::string serial;
    uint64_t events = 0, bottlesets = 0, progstarts = 0, attempts = 0;  // rows sent
    uint64_t newrows = 0;     // of all rows sent, those the database did not hold
    uint64_t pending = 0;     // records of the folder that the database still lacks
    bool cursorsaved = true;  // false: sent, but the cursor could not be written (resent later)
};

// One connection to the configured database and what is sent through it. Connects (and makes
// or migrates the schema) on first use and again after a failure.
class pgsinksession {
public:
    explicit pgsinksession(dbconfig c);
    ~pgsinksession();

    sendresult sendfolder(const std::string& folder, const sendoptions& o = {});
    // The collector's attempt records of the data folder not sent yet (all with `everything`).
    sendresult sendattempts(const std::string& appdatadir, bool everything = false);
    // The records of a folder not yet sent, by its cursor alone (no database needed).
    uint64_t pendingof(const std::string& folder) const;
    bool connected() const { return db_.isopen() && schema_.ok; }
    const schemastate& schema() const { return schema_; }
    void close();

private:
    bool connect(std::string& error);
    void maketexts(const std::string& marked, std::string& de, std::string& en);

    dbconfig config_;
    pgconnection db_;
    schemastate schema_;
    int english_ = -1;
    std::unordered_map<std::string, std::pair<std::string, std::string>> texts_;
};

// Lag for the status area and /metrics.
struct sinklagdevice {
    std::string serial;
    uint64_t records = 0;  // records of its folder the database lacks
    uint64_t seconds = 0;  // since the sink first saw them waiting
};
struct sinklagview {
    bool configured = false;  // a database is set up and the sink thread runs
    bool reachable = false;   // the last try reached it
    std::string problem;      // why the last try failed
    uint64_t records = 0;     // total of the devices
    uint64_t seconds = 0;     // the longest wait
    std::vector<sinklagdevice> devices;  // those behind, by serial
};

// The sink's thread: a folder handed over by notify() is looked at at once (after each merge
// that saved), every device folder of the data folder each scan interval (merges of other
// processes such as `read`, the backlog of an unreachable database). It never blocks the caller.
class pgsinkthread {
public:
    pgsinkthread() = default;
    ~pgsinkthread();
    bool start(const dbconfig& c, const std::string& datadir);
    // Ends the thread; waits for it at most waitms (the object must outlive a thread not ended).
    void stop(uint32_t waitms = UINT32_MAX);
    void notify(const std::string& folder);
    sinklagview lag() const;
    // Rounds finished (a round looks at the folders handed over or scanned); tests wait on it.
    uint64_t rounds() const;
    // Waits until `n` rounds are finished or timeoutms passed; the count then.
    uint64_t waitrounds(uint64_t n, uint32_t timeoutms) const;

private:
    // What one round looks at.
    struct round {
        std::set<std::string> folders;
        bool scan = false;     // every device folder, and the collections
        bool lagonly = false;  // the database is away: only the lag is noted
    };
    struct roundoutcome {
        bool failed = false;
        std::string problem;
        uint64_t sent = 0;  // records
    };
    struct retryplan {
        uint64_t nextscan = 0;
        uint32_t retryms = 0;  // doubles after each failure up to the scan interval
        uint64_t scanms = 0;
    };
    void run();
    bool keepgoing() const;
    // Waits for folders handed over or the next scan; false when the thread is to end.
    bool waitround(uint64_t nextscan, round& out);
    static sendresult pendingresult(pgsinksession& session, const std::string& folder);
    void notelag(pgsinksession& session, const std::set<std::string>& folders);
    roundoutcome sendround(pgsinksession& session, const round& rd);
    // Tells the user of a change of the database's reach and plans the next scan.
    void endround(const round& rd, const roundoutcome& out, retryplan& plan);
    void noteresult(const std::string& folder, const sendresult& r, uint64_t nowms);

    dbconfig config_;
    std::string datadir_;
    mutable std::mutex m_;  // guards everything below
    mutable std::condition_variable cv_;
    std::set<std::string> queue_;
    std::atomic<bool> stopping_{false};  // written under the lock, also read by the loop without it
    bool started_ = false;
    bool reachable_ = false;
    bool triedonce_ = false;
    std::string problem_;
    struct behind {
        uint64_t records = 0;
        uint64_t sincems = 0;
    };
    std::map<std::string, behind> behind_;  // serial -> what waits
    uint64_t rounds_ = 0;
    std::atomic<bool> running_{false};
    int thread_ = 0;
    std::atomic<bool> ended_{true};
};

// The program's sink: installpgsink adds the start-up hook that starts it when a database is
// configured, and hands it every folder the data manager saved a merge into.
void installpgsink();
pgsinkthread& programsink();
sinklagview sinklag();

}  // namespace velt
