/*
 * Checks the list of device connections and the file that keeps it, with passwords sealed under a
 * key file in the same folder. Most tests change one connectionlist and then load a second one
 * from the same folder, so that what they compare has really been through the file. Each record is
 * a line of five fields: address, user, sealed password, a number and the serial. Further tests
 * damage, swap or withhold the key, or let several threads work at once.
 */
#include "devicedata/connections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "support/tempfolder.h"

namespace velt {
namespace {

using testsupport::readfile;
using testsupport::tempfolder;
using testsupport::writefile;

TEST(connections, fileroundtripwithprotectedpasswords) {
    tempfolder dir;
    {
        connectionlist list;
        list.load(dir.path());
        list.addorupdate("10.0.0.5", "admin", "geheim,mit komma", 123456);
        list.addorupdate("sampler.local:2323", "user", "pw2", 7);
        list.setserial("10.0.0.5", "SN42");
    }
    // The lists save with each change and need no closing call, so the file can be read straight
    // away.
    const std::string text = readfile(dir / "connections");
    EXPECT_EQ(text.find("geheim"), std::string::npos);
    EXPECT_EQ(text.find("pw2"), std::string::npos);
    EXPECT_EQ(text.substr(0, 15), "10.0.0.5,admin,");
    EXPECT_NE(text.find(",123456,SN42\n"), std::string::npos);
    // A record without a serial still writes the last comma, which keeps the number of fields the
    // same.
    EXPECT_NE(text.find(",7,\n"), std::string::npos);
    // The protected field holds no comma: each line still has exactly four.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(std::count(text.begin() + static_cast<long>(start), text.begin() + static_cast<long>(end), ','), 4);

    connectionlist again;
    again.load(dir.path());
    const auto c = again.lookup("10.0.0.5");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->user, "admin");
    EXPECT_EQ(c->password, "geheim,mit komma");
    EXPECT_EQ(again.lookup("sampler.local:2323")->password, "pw2");
    EXPECT_FALSE(again.lookup("10.0.0.6"));
}

TEST(connections, oldcleartextfieldsandunknownboxesreadasclear) {
    tempfolder dir;
    // The file mixes both kinds of line end. The password of host2 starts like a sealed one, but
    // the rest is not base64, so it is taken as a clear password that happens to look that way.
    writefile(dir / "connections", "host1,u1,plain,5,S1\r\nhost2,u2,sbx1_notbase64!,6,\nhost1,u9,second,8,S1\n");
    // The device name is not in the connections file; it is read from the folder named after the
    // serial.
    std::filesystem::create_directories(dir / "dev_S1");
    writefile(dir / "dev_S1/devname.txt", "Pumpwerk");
    connectionlist list;
    list.load(dir.path());
    const auto recs = list.records();
    ASSERT_EQ(recs.size(), 2u);  // the second host1 line updates the first record
    EXPECT_EQ(recs[0].user, "u9");
    EXPECT_EQ(recs[0].password, "second");
    EXPECT_EQ(recs[0].devicename, "Pumpwerk");
    EXPECT_EQ(recs[1].password, "sbx1_notbase64!");
    // Saving rewrites every password in the protected form.
    list.addorupdate("host2", "u2", "neu", 9);
    // Only host2 was changed, yet the clear password of host1 is gone too, because a save writes
    // all records anew.
    EXPECT_EQ(readfile(dir / "connections").find("second"), std::string::npos);
}

TEST(connections, keyfileisprivateandwithoutkeynopasswordisstored) {
    tempfolder dir;
    {
        connectionlist list;
        list.load(dir.path());
        list.addorupdate("h", "u", "secret", 1);
    }
    for (const char* file : {"connections.key", "connections"}) {
        const auto perms = std::filesystem::status(dir / file).permissions();
        // The mask drops the bits beyond the plain permissions, so the comparison is exact: read
        // and write for the owner and nothing for anyone else.
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "connections.key"), 32u);

    tempfolder nokey;
    std::filesystem::create_directories(nokey / "connections.key");  // neither readable nor writable as a file
    connectionlist list;
    list.load(nokey.path());
    list.addorupdate("h", "u", "secret", 1);
    // With no key to seal with, the password field is left empty, and the rest of the record is
    // saved as usual.
    EXPECT_EQ(readfile(nokey / "connections"), "h,u,,1,\n");
    EXPECT_EQ(list.lookup("h")->password, "secret");  // still usable in this run
}

TEST(connections, anotherkeydoesnotopenthepassword) {
    tempfolder a, b;
    {
        connectionlist list;
        list.load(a.path());
        list.addorupdate("h", "u", "secret", 1);
    }
    // Only the connections file goes to the second folder. The key stays behind, so the record can
    // be read there but its password cannot.
    writefile(b / "connections", readfile(a / "connections"));
    connectionlist other;
    other.load(b.path());
    const auto c = other.lookup("h");
    ASSERT_TRUE(c);
    EXPECT_NE(c->password, "secret");
}

// Fields as an older version splits them: at each comma, leading spaces dropped.
std::vector<std::string> oldfields(const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t comma = line.find(',', pos);
        std::string f = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // For a field that is empty or all spaces the search gives npos; the smaller of that and
        // the size clears the whole field.
        f.erase(0, std::min(f.find_first_not_of(' '), f.size()));
        out.push_back(f);
        // The last field is stored before this return, so a line ending in a comma yields an empty
        // last field, and a line of n commas always has n + 1 fields.
        if (comma == std::string::npos) return out;
        pos = comma + 1;
    }
}

TEST(connections, anycharacterinurluserpasswordandserialsurvivesthefile) {
    struct fields {
        std::string url, user, password, serial;
    };
    // The values are picked to upset a file of lines and commas: separators and line ends inside a
    // value, outer spaces that a reader might trim, and text that already looks escaped or sealed
    // and must not be undone once too often. The last case has nothing to escape and is checked
    // below for being stored as it is.
    const std::vector<fields> cases = {
        {"10.0.0.5", "DOM\\admin,ops", "p,w", "SN,1"},
        {"host,with comma:23", " leading", "trailing ", "S2"},
        {"h3", "line\nend\r", "\r\n", "S3"},
        {"h4", "esc1_looks%2Cescaped", "sbx1_looks sealed", "S 4 "},
        {"h5", "Müller 100%", "ÄÖÜ,ß", "S5"},
        {"h6", "trailing ", "", ""},
        {"plain.host", "admin", "plain", "SN-7_x"},
    };
    tempfolder dir;
    {
        connectionlist list;
        list.load(dir.path());
        for (const fields& c : cases) {
            list.addorupdate(c.url, c.user, c.password, 1);
            list.setserial(c.url, c.serial);
        }
    }
    const std::string text = readfile(dir / "connections");
    // Every record is one line of five fields for any reader, and plain values stay as they are.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // A line feed written raw, as in the user of h3, would give more lines than records.
    ASSERT_EQ(lines.size(), cases.size()) << text;
    for (const std::string& line : lines) EXPECT_EQ(oldfields(line).size(), 5u) << line;
    const auto last = oldfields(lines.back());
    EXPECT_EQ(last[0], "plain.host");
    EXPECT_EQ(last[1], "admin");
    EXPECT_EQ(last[4], "SN-7_x");

    connectionlist again;
    again.load(dir.path());
    const auto recs = again.records();
    ASSERT_EQ(recs.size(), cases.size());
    // Comparing by index also requires that the records come back in the order in which they were
    // added.
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(recs[i].url, cases[i].url) << i;
        EXPECT_EQ(recs[i].user, cases[i].user) << i;
        EXPECT_EQ(recs[i].password, cases[i].password) << i;
        EXPECT_EQ(recs[i].serial, cases[i].serial) << i;
    }
}

// A key that is there but cannot be read is never replaced by a new one: that would lose every
// password sealed with it. The passwords stay in the file, sealed, whatever else is saved.
TEST(connections, akeythatcannotbereadiskeptandsoarethesealedpasswords) {
    tempfolder dir;
    {
        connectionlist list;
        list.load(dir.path());
        list.addorupdate("h1", "u1", "first", 1);
    }
    const std::string key = readfile(dir / "connections.key");
    // Field 2 of the first line is the sealed password. It is kept as text, to be compared later
    // byte for byte.
    const std::string sealed = oldfields(readfile(dir / "connections").substr(0, readfile(dir / "connections").find('\n')))[2];
    // Makes sure that the password was really sealed; otherwise the comparisons below would prove
    // nothing about sealed text.
    ASSERT_EQ(sealed.rfind(passwordboxprefix, 0), 0u);

    const std::string damaged = key.substr(0, 31);  // as a full disk or a bad copy leaves it
    writefile(dir / "connections.key", damaged);
    {
        connectionlist list;
        list.load(dir.path());
        EXPECT_EQ(list.lookup("h1")->password, "");  // locked, not the sealed text
        // Both calls save the file while the key cannot be used, and the second changes the very
        // record whose password is locked. Its sealed text has to be carried along, as writing the
        // empty password from memory would destroy it.
        list.addorupdate("h2", "u2", "second", 2);
        list.setserial("h1", "S1");
    }
    // The damaged key has to stay as well, since overwriting it would end any chance of repair.
    EXPECT_EQ(readfile(dir / "connections.key"), damaged);
    const std::string text = readfile(dir / "connections");
    EXPECT_NE(text.find("h1,u1," + sealed + ",1,S1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("h2,u2,,2,\n"), std::string::npos) << text;  // nothing in the clear

    writefile(dir / "connections.key", key);  // the key back: the password opens again
    connectionlist list;
    list.load(dir.path());
    EXPECT_EQ(list.lookup("h1")->password, "first");
}

// Processes of one data folder (the program and its readers) that start together on a fresh
// folder end with one key: none replaces the key another one made and sealed with.
TEST(connections, boxesopenedtogetheronafreshfolderagreeonthekey) {
    tempfolder dir;
    const std::string keyfile = dir / passwordkeyfile;
    constexpr int boxes = 16;
    std::vector<std::optional<std::string>> sealed(boxes);
    // Counts the threads that are not ready yet. Each one makes its box, counts itself off and
    // spins until the count is 0, so that the calls of open fall as close together as possible.
    std::atomic<int> waiting{boxes};
    std::vector<std::thread> threads;
    for (int i = 0; i < boxes; ++i)
        threads.emplace_back([&, i] {
            passwordbox box;
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            // Each thread writes only its own element and the vector never changes its size, so no
            // lock is needed. If open fails, the element stays empty and the check after the join
            // reports it.
            if (box.open(keyfile)) sealed[i] = box.seal("pw" + std::to_string(i));
        });
    for (auto& t : threads) t.join();
    // This box can only use the key that ended up on disk. A thread that sealed with a key of its
    // own would show up as a password that does not unseal.
    passwordbox later;
    ASSERT_TRUE(later.open(keyfile));
    for (int i = 0; i < boxes; ++i) {
        ASSERT_TRUE(sealed[i]) << i;
        EXPECT_EQ(later.unseal(*sealed[i]), "pw" + std::to_string(i)) << i;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary file
}

TEST(connections, listentriesserialsnamesanddelete) {
    tempfolder dir;
    connectionlist list;
    list.load(dir.path());
    list.addorupdate("h1", "u", "p", 1);
    list.addorupdate("h2", "u", "p", 1);
    list.addorupdate("h3", "u", "p", 1);
    list.setserial("h1", "zz9");
    list.setserial("h2", "AB1");
    list.setnameforserial("AB1", "Nord");
    // The entries come in the order of their serials, not of their addition: h2 with AB1 stands
    // before h1 with zz9.
    EXPECT_EQ(list.listentries(), "AB1 \"Nord\": h2\nzz9 \"\": h1\n");  // h3 has no serial yet
    // The credentials are addressed by serial but land in the record of the address that has it,
    // here h1.
    list.setcredentialsforserial("zz9", "neu", "pw");
    EXPECT_EQ(list.lookup("h1")->user, "neu");
    EXPECT_TRUE(list.remove("h1"));
    EXPECT_FALSE(list.remove("h1"));
    connectionlist back;
    back.load(dir.path());
    // Both h2 and h3 are stored; h3 is merely not listed, as it has no serial.
    EXPECT_EQ(back.records().size(), 2u);
    EXPECT_EQ(back.listentries(), "AB1 \"\": h2\n");  // names come from the device folders
}

TEST(connections, afailedconnectisnameduntilthenextonesucceeds) {
    tempfolder dir;
    connectionlist list;
    list.load(dir.path());
    list.addorupdate("h1", "u", "p", 1);
    list.addorupdate("typo", "u", "p", 1);
    list.setserial("h1", "AB1");
    list.setproblem("h1", "|Anmeldung abgelehnt|");
    list.setproblem("typo", "|keine Antwort|");  // never connected: listed by its address meanwhile
    // A problem for an address that is not in the list makes no new record, so it does not appear
    // below.
    list.setproblem("unknown", "|keine Antwort|");
    EXPECT_EQ(list.listentries(), "AB1 \"\": h1 - |Anmeldung abgelehnt|\ntypo - |keine Antwort|\n");
    // Setting the serial counts as a successful connect and clears the problem, even though the
    // serial is the same as before. The problem of the other address stays.
    list.setserial("h1", "AB1");  // the same device connected again
    EXPECT_EQ(list.listentries(), "AB1 \"\": h1\ntypo - |keine Antwort|\n");
    connectionlist back;  // the reasons are not stored
    back.load(dir.path());
    EXPECT_EQ(back.listentries(), "AB1 \"\": h1\n");
}

TEST(connections, concurrentchangeskeepeveryrecord) {
    tempfolder dir;
    connectionlist list;
    list.load(dir.path());
    std::vector<std::thread> threads;
    // Four threads with 25 addresses each make 100 different records, and every change saves the
    // file. If changes and saves could overlap, an older state might be written over a newer one
    // and records would be missing.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string url = "h" + std::to_string(t) + "_" + std::to_string(i);
                list.addorupdate(url, "u", "p", 1);
                list.setserial(url, "S" + std::to_string(t));
                // The result is not used; the call is there to read the list while other threads
                // change it.
                list.lookup(url);
            }
        });
    for (auto& th : threads) th.join();
    connectionlist back;
    back.load(dir.path());
    // Counts the records loaded from the file, so one that was kept in memory but lost on disk
    // would be noticed.
    EXPECT_EQ(back.records().size(), 100u);
}

}  // namespace
}  // namespace velt
