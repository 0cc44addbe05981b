// What the database tests share: the one PostgreSQL cluster of the test program (started once,
// for every case), a fresh database per case, and device folders written file by file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devicedata/devicefiles.h"
#include "devicedata/devicerecord.h"
#include "support/pgcluster.h"
#include "support/tempfolder.h"

namespace velt::testsupport {

// The cluster of this test program; null when it could not start (the cases are skipped then).
pgcluster* sharedcluster();

class clusterenvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// A new database for a case, with the password in a private file the program is told about.
struct testdatabase {
    std::string name;
    std::string conninfo;
    std::string passwordfile;
    bool make(pgcluster& pg, const tempfolder& dir);
    long count(const std::string& sqltail);  // "SELECT count(*) FROM veltconnect." + tail
};

// A device folder "<data>/dev_<serial>" with its files.
struct folderfixture {
    std::string folder;
    void make(const std::string& datadir, const std::string& serial, const std::string& name);
    void writeday(int year, int month, int day, const std::vector<logentry>& events) const;
    void writebottles(const std::vector<bottleentry>& sets) const;
    void writeprogstarts(const std::vector<progstartentry>& starts) const;
};

bottleentry bottleset(int day, int hour, int bottles);
progstartentry programstart(int day, int program);

// The settings.xml of a data folder with the database of `db` (password from its file) and the
// given extra elements.
std::string dbsettingsxml(const testdatabase& db, const std::string& extra = "");

}  // namespace velt::testsupport
