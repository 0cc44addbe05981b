/*
 * Starts one PostgreSQL cluster for the whole test program, and gives the cases databases in it
 * and device folders to send from. The environment's SetUp has to run before sharedcluster()
 * returns anything but null, and testdatabase::count goes through that same pointer. The folder
 * writers encode their records with the program's own encoders, and the builders at the end make
 * records whose values follow from their arguments.
 */
#include "pgfixture.h"

#include <filesystem>
#include <memory>

namespace velt::testsupport {

namespace {
std::unique_ptr<pgcluster> cluster;
// Kept apart from the pointer, because a cluster that failed to start stays allocated for its
// error text but must not be handed out.
bool clusterup = false;
}  // namespace

pgcluster* sharedcluster() { return clusterup ? cluster.get() : nullptr; }

// A failed start is reported but fails nothing here; cases see the null from sharedcluster() and
// can skip.
void clusterenvironment::SetUp() {
    cluster = std::make_unique<pgcluster>();
    clusterup = cluster->start();
    if (!clusterup) std::fprintf(stderr, "no PostgreSQL server for the tests: %s\n", cluster->error.c_str());
}

// The flag stays set, but sharedcluster() returns null from here on because the pointer is empty.
void clusterenvironment::TearDown() { cluster.reset(); }

bool testdatabase::make(pgcluster& pg, const tempfolder& dir) {
    static int n = 0;
    // The process id keeps parallel test programs apart and the counter the cases of one program:
    // t4711_1, then t4711_2.
    name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    if (!pg.createdatabase(name)) return false;
    conninfo = pg.conninfo(name);
    passwordfile = dir / "dbpassword";
    writefile(passwordfile, std::string(pgcluster::password) + "\n");
    ::chmod(passwordfile.c_str(), 0600);
    return true;
}

// Needs a running cluster, as the pointer is not checked. The tail may go on after the table name,
// for example with a WHERE clause.
long testdatabase::count(const std::string& sqltail) {
    return sharedcluster()->count(name, "SELECT count(*) FROM veltconnect." + sqltail);
}

void folderfixture::make(const std::string& datadir, const std::string& serial, const std::string& name) {
    // The serial is used as given, so callers pass it in the form folder names have, such as
    // SK4_20417.
    folder = datadir + "/dev_" + serial;
    std::filesystem::create_directories(folder);
    devicerecord dev;
    dev.regs[regvariant] = 2;  // sample volumes measured
    dev.setregistername(name);
    const std::vector<uint8_t> regs = dev.registerbytes();
    writefile(folder + "/regs", std::string(regs.begin(), regs.end()));
    writefile(folder + "/devname.txt", name);
    writefile(folder + "/lastupdated", "12-19-2026 10:20:30");
}

void folderfixture::writeday(int year, int month, int day, const std::vector<logentry>& events) const {
    const std::vector<uint8_t> bytes = encodedayfile(events);
    // dayfilename takes day, month, year, the reverse of this method's own order.
    writefile(folder + "/" + dayfilename(day, month, year), std::string(bytes.begin(), bytes.end()));
}

void folderfixture::writebottles(const std::vector<bottleentry>& sets) const {
    writefile(folder + "/bottlelog", encodebottlelog(sets));
}

void folderfixture::writeprogstarts(const std::vector<progstartentry>& starts) const {
    writefile(folder + "/progstartpar", encodeprogstartpar(starts));
}

bottleentry bottleset(int day, int hour, int bottles) {
    bottleentry b;
    b.day = uint8_t(day);
    b.month = 12;
    b.year = 2026;
    b.hour = uint8_t(hour);
    b.count = uint8_t(bottles);
    // `bottles` must not exceed the size of the record's array. Each bottle differs: number 3 has
    // 3 taken, 300 volume and minute 3, while number 5 starts again at 0 taken.
    for (int i = 0; i < bottles; ++i) {
        bottlerecord& r = b.bottles[size_t(i)];
        r.requested = 4;
        r.taken = uint16_t(i % 5);
        r.volume = uint16_t(100 * i);
        r.fillday = uint8_t(day);
        r.fillmonth = 12;
        r.fillyear = 2026;
        r.fillhour = uint8_t(hour);
        r.fillminute = uint8_t(i);
        r.fillduration = 60;
    }
    return b;
}

progstartentry programstart(int day, int program) {
    progstartentry p;
    p.day = uint8_t(day);
    p.month = 12;
    p.year = 2026;
    p.hour = 6;
    p.program = uint8_t(program);
    // Makes the registers depend on the program: program 3 gives 0, 3, 6 and so on.
    for (size_t i = 0; i < p.registers.size(); ++i) p.registers[i] = uint16_t(i * program);
    return p;
}

// Nothing is escaped, so `extra` has to be complete elements. Only the path of the password file
// is added, not its content.
std::string dbsettingsxml(const testdatabase& db, const std::string& extra) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <dbconnection>" + db.conninfo +
           "</dbconnection>\r\n  <dbpasswordfile>" + db.passwordfile + "</dbpasswordfile>\r\n" + extra +
           "</settings>\r\n";
}

}  // namespace velt::testsupport
