// `veltconnect read` as a script runs it, against the simulated sampler.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

std::string readall(const fs::path& p) { return velt::testsupport::readfile(p.string()); }

// The simulator's serial SK4-20417 as the program names the device over either link: letters and
// digits kept, every other character "_".
const std::string named = "SK4_20417";

class readcommand : public ::testing::Test {
protected:
    void SetUp() override { program = VELT_PROGRAM; }
    void TearDown() override { sim.stop(); }

    // Runs `veltconnect read ARGS --datadir DATA` through the shell; returns its exit code.
    int run(const std::string& env, const std::string& args, const std::string& input = "") {
        return runline(env, "read " + args + " --datadir '" + (dir / "data").string() + "'", input);
    }
    // Runs `veltconnect LINE`.
    int runline(const std::string& env, const std::string& line, const std::string& input = "") {
        const std::string in = input.empty() ? "</dev/null" : "<" + (dir / "stdin").string();
        if (!input.empty()) std::ofstream(dir / "stdin") << input;
        // `timeout` ends a program that hangs, so that the test fails with its output instead.
        const std::string cmd = env + " timeout -s ABRT -k 10 200 '" + program + "' " + line + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' " + in;
        const int status = std::system(cmd.c_str());
        out = readall(dir / "out");
        err = readall(dir / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The data folder's settings, with the simulator's FTP port.
    void ftpsettings() {
        fs::create_directories(dir / "data");
        std::ofstream(dir / "data" / "settings.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>"
                                                     << sim.ftp_port << "</ftpport>\r\n</settings>\r\n";
    }

    velt::testsupport::tempfolder folder;  // before the simulator: removed after it stopped
    fs::path dir = folder.path();
    std::string program, out, err;
    samplersim::Launcher sim;
};

TEST_F(readcommand, usbreadlandsinthedevicefolder) {
    ASSERT_TRUE(sim.start({"--no-tcp", "--pty", (dir / "ttyACM0").string()}));
    EXPECT_EQ(run("VELTCONNECT_SERIAL_PORTS='" + sim.pty_link + "'", "usb"), 0) << out << err;
    EXPECT_NE(out.find("new records"), std::string::npos) << out;  // English by default
    EXPECT_EQ(out.find('<'), std::string::npos) << out;  // plain text, no markup
    // Over USB as over TCP every character but letters and digits reads "_".
    EXPECT_NE(out.find("read " + named), std::string::npos) << out;
    const fs::path folder = dir / "data" / ("dev_" + named);
    EXPECT_EQ(fs::file_size(folder / "regs"), 40000u);
    EXPECT_FALSE(readall(folder / "lastupdated").empty());
}

// The 11-byte records of every day file of a device folder, by file name.
std::map<std::string, std::set<std::string>> dayrecords(const fs::path& folder) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& f : fs::directory_iterator(folder)) {
        const std::string name = f.path().filename().string();
        if (name.rfind("log_", 0) != 0 || name.size() != 12) continue;
        const std::string bytes = readall(f.path());
        for (size_t at = 0; at + 11 <= bytes.size(); at += 11) out[name].insert(bytes.substr(at, 11));
    }
    return out;
}

std::vector<std::string> devicefolders(const fs::path& data) {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(data))
        if (f.is_directory() && f.path().filename().string().rfind("dev_", 0) == 0)
            out.push_back(f.path().filename().string());
    return out;
}

TEST_F(readcommand, usbandtcpreadsofaserialwithadashandaslashshareonefolder) {
    ASSERT_TRUE(sim.start({"--pty", (dir / "ttyACM0").string(), "--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0",
                           "--password", "pw", "--serial", "SK4-1902/42"}));
    ftpsettings();
    const fs::path folder = dir / "data" / "dev_SK4_1902_42";
    EXPECT_EQ(run("VELTCONNECT_SERIAL_PORTS='" + sim.pty_link + "'", "usb"), 0) << out << err;
    EXPECT_NE(out.find("read SK4_1902_42 "), std::string::npos) << out;
    ASSERT_EQ(devicefolders(dir / "data"), std::vector<std::string>{"dev_SK4_1902_42"});
    const auto overusb = dayrecords(folder);
    ASSERT_FALSE(overusb.empty());

    // The folder as an older version's USB read named it ("-" kept) next to the TCP one: the
    // TCP read merges it in.
    fs::copy(folder, dir / "data" / "dev_SK4-1902_42", fs::copy_options::recursive);
    const std::string host = "127.0.0.1:" + std::to_string(sim.tcp_port);
    EXPECT_EQ(run("VELTCONNECT_PASSWORD=pw", "tcp " + host + " " + sim.user), 0) << out << err;
    EXPECT_NE(out.find("read SK4_1902_42 "), std::string::npos) << out;
    EXPECT_EQ(devicefolders(dir / "data"), std::vector<std::string>{"dev_SK4_1902_42"});
    const auto both = dayrecords(folder);
    for (const auto& [day, records] : overusb) {
        ASSERT_TRUE(both.count(day)) << day;
        for (const std::string& r : records) EXPECT_TRUE(both.at(day).count(r)) << day;
    }
}

TEST_F(readcommand, tcppasswordfromstandardinputorenvironment) {
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--password", "s3,cret"}));
    const std::string host = "127.0.0.1:" + std::to_string(sim.tcp_port);
    ftpsettings();
    EXPECT_EQ(run("", "tcp " + host + " " + sim.user, "s3,cret\n"), 0) << out << err;
    EXPECT_TRUE(fs::exists(dir / "data" / ("dev_" + named) / "regs"));

    // The program's options may come first, as with git-style tools.
    const fs::path other = dir / "other";
    fs::create_directories(other);
    fs::copy_file(dir / "data" / "settings.xml", other / "settings.xml");
    EXPECT_EQ(runline("", "--datadir '" + other.string() + "' read tcp " + host + " " + sim.user, "s3,cret\n"), 0)
        << out << err;
    EXPECT_TRUE(fs::exists(other / ("dev_" + named) / "regs"));

    // A wrong password has an exit code of its own (and the secret shows nowhere).
    EXPECT_EQ(run("VELTCONNECT_PASSWORD=wrong", "tcp " + host + " " + sim.user, "s3,cret\n"), 4) << out << err;
    EXPECT_NE(err.find("the login as " + sim.user + " was not accepted (wrong user or password)"), std::string::npos)
        << err;
    EXPECT_NE(out.find("Login not accepted: wrong user or password."), std::string::npos) << out;
    EXPECT_EQ((out + err).find("s3,cret"), std::string::npos);
    EXPECT_EQ((out + err).find("wrong\n"), std::string::npos);
}

TEST_F(readcommand, failuresthattheexitcodetells) {
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--password", "pw"}));  // no FTP server
    const std::string host = "127.0.0.1:" + std::to_string(sim.tcp_port);
    EXPECT_EQ(run("VELTCONNECT_PASSWORD=pw", "tcp " + host + " " + sim.user), 1) << out << err;
    EXPECT_NE(err.find("the FTP synchronisation failed"), std::string::npos) << err;

    // A file where the device folder belongs: the folder can be neither opened nor made.
    fs::remove_all(dir / "data" / ("dev_" + named));
    std::ofstream(dir / "data" / ("dev_" + named)) << "in the way";
    EXPECT_EQ(run("VELTCONNECT_PASSWORD=pw", "tcp " + host + " " + sim.user), 1) << out << err;
    EXPECT_NE(err.find("the device folder could not be opened"), std::string::npos) << err;

    // Nothing listens at the address: refused.
    sim.stop();
    EXPECT_EQ(run("VELTCONNECT_PASSWORD=pw", "tcp " + host + " " + sim.user), 3) << out << err;
    EXPECT_NE(err.find("no connection to " + host + " (unknown name, refused or no answer)"), std::string::npos) << err;

    // No port answers: the time runs out first.
    EXPECT_EQ(run("VELTCONNECT_SERIAL_PORTS=/nonexistent/tty", "usb --timeout 1"), 1) << out << err;
    EXPECT_NE(err.find("no answer within 1 s"), std::string::npos) << err;
}

unsigned modeof(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all); }

// The program's private files are the owner's only, whoever wrote them: a hand-made settings
// file is tightened, the console log and the device's configuration files are written so.
// Temporary files of writers that were killed are removed, those of running ones kept.
TEST_F(readcommand, privatefilesaretheownersandnotemporaryfileisleftbehind) {
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--password", "pw"}));
    ftpsettings();
    const fs::path data = dir / "data";
    fs::permissions(data / "settings.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
    // 4194305 is above the highest process number Linux hands out: that writer is gone.
    const std::string abandoned = "tcplog.txt.tmp4194305_0";
    const std::string inuse = "tcplog.txt.tmp" + std::to_string(::getpid()) + "_0";
    std::ofstream(data / abandoned) << "half";
    std::ofstream(data / inuse) << "being written";
    const std::string host = "127.0.0.1:" + std::to_string(sim.tcp_port);
    ASSERT_EQ(run("VELTCONNECT_PASSWORD=pw", "tcp " + host + " " + sim.user), 0) << out << err;

    const fs::path device = data / ("dev_" + named);
    for (const fs::path& file : {data / "settings.xml", data / "connections.key", data / "tcplog.txt",
                                 device / "ip_config.cfg", device / "mail_cfg.cfg"}) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(modeof(file), 0600u) << file;
    }
    EXPECT_FALSE(fs::exists(data / abandoned));
    EXPECT_TRUE(fs::exists(data / inuse));
    fs::remove(data / inuse);
    for (const auto& e : fs::recursive_directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A full disk and a read-only data folder, each a small file system of its own (mounted in a
// user and mount namespace, so no root is needed): the messages and the final line name the
// cause, in English like every other line.
TEST_F(readcommand, afulldiskandareadonlyfolderarenamed) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string probe = "unshare -rm sh -c 'mount -t tmpfs velt " + data.string() + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no user and mount namespaces here";
    struct row {
        const char* name;
        const char* prepare;  // shell text run on the mounted data folder
        const char* message;  // the status message's line
        const char* failure;  // the final line
        const char* cause;
    };
    const row rows[] = {
        {"full", "dd if=/dev/zero of=DATA/fill bs=4k 2>/dev/null; true", "Error saving the device data",
         "veltconnect read: the data could not be saved", "No space left on the device"},
        {"read-only", "mount -o remount,ro DATA", "Error: the device folder could not be opened",
         "veltconnect read: the device folder could not be opened", "Folder is read-only"},
    };
    const std::string realprogram = program;
    for (const row& r : rows) {
        sim.stop();
        ASSERT_TRUE(sim.start({"--no-tcp", "--pty", (dir / "ttyACM0").string()})) << r.name;
        std::string prepare = r.prepare;
        for (size_t at; (at = prepare.find("DATA")) != std::string::npos;) prepare.replace(at, 4, data.string());
        // The program runs in the namespace, on a 256 KB file system mounted over the data folder.
        const fs::path wrapper = dir / "innamespace.sh";
        std::ofstream(wrapper) << "#!/bin/sh\nexec unshare -rm sh -c 'mount -t tmpfs -o size=256k velt " << data.string()
                               << " && { " << prepare << "; } && exec \"$0\" \"$@\"' '" << realprogram << "' \"$@\"\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        program = wrapper.string();
        EXPECT_EQ(run("VELTCONNECT_SERIAL_PORTS='" + sim.pty_link + "'", "usb --timeout 60"), 1) << r.name << out << err;
        program = realprogram;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.name << out;
        EXPECT_NE(out.find(std::string(": ") + r.cause), std::string::npos) << r.name << out;
        EXPECT_NE(err.find(std::string(r.failure) + ": " + r.cause), std::string::npos) << r.name << err;
        for (const char* german : {"Fehler", "Gerät", "Verbunden", "Kein Platz", "schreibgeschützt"})
            EXPECT_EQ((out + err).find(german), std::string::npos) << r.name << " " << german << out;
    }
}

// Every file of a folder with its size and contents, to tell what a run changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? readall(e.path()) : "(folder)";
    return out;
}

// Reports read the data folder: nothing in it is made or changed (no key of the known
// connections, no language file, no tmp folder), and a data folder that is not there stays so.
TEST_F(readcommand, exportwritesnothingintothedatafolder) {
    ASSERT_TRUE(sim.start({"--no-tcp", "--pty", (dir / "ttyACM0").string(), "--days", "3", "--today", "2026-03-15"}));
    ASSERT_EQ(run("VELTCONNECT_SERIAL_PORTS='" + sim.pty_link + "'", "usb"), 0) << out << err;
    const fs::path data = dir / "data";
    for (const auto& e : fs::directory_iterator(data)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with("dev_")) fs::remove_all(e.path());  // what the read made besides the device
    }
    const auto before = snapshot(data);
    const fs::path reports = dir / "reports";
    fs::create_directories(reports);
    EXPECT_EQ(runline("", "export " + named + " log --from 2026-03-13 --to 2026-03-15 --format csv -o '" +
                              reports.string() + "' --datadir '" + data.string() + "'"),
              0)
        << out << err;
    EXPECT_FALSE(fs::is_empty(reports));
    EXPECT_EQ(snapshot(data), before);

    const fs::path none = dir / "none";
    EXPECT_EQ(runline("", "export " + named + " log 2026-03-15 --datadir '" + none.string() + "'"), 2) << out << err;
    EXPECT_NE(err.find("unknown serial"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(readcommand, helptexts) {
    EXPECT_EQ(runline("", "--help"), 0);
    EXPECT_NE(out.find("  read "), std::string::npos) << out;
    EXPECT_NE(out.find("  export "), std::string::npos) << out;
    EXPECT_EQ(runline("", "read --help"), 0);
    EXPECT_EQ(out.rfind("usage: veltconnect read usb", 0), 0u) << out;
    EXPECT_EQ(runline("", "--help read"), 0);
    EXPECT_EQ(out.rfind("usage: veltconnect read usb", 0), 0u) << out;
    EXPECT_FALSE(fs::exists(dir / "data"));  // nothing started
}

TEST_F(readcommand, badcommandlines) {
    EXPECT_EQ(run("", ""), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
    EXPECT_EQ(run("", "serial"), 2);
    EXPECT_EQ(run("", "tcp onlyhost"), 2);
    EXPECT_EQ(run("", "usb --timeout x"), 2);
    EXPECT_EQ(run("", "usb --timeout 0"), 2);
    EXPECT_EQ(run("", "usb --port 8080"), 2);  // an option of the program, not of read
    EXPECT_EQ(runline("", "bogus"), 2);
    EXPECT_NE(err.find("unknown command bogus"), std::string::npos);
    EXPECT_EQ(run("", "tcp h u"), 2);  // no password at all: standard input is empty
    EXPECT_NE(err.find("password"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "data"));  // nothing started
}

}  // namespace
