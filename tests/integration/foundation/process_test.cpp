// The built program as a process: folders, log file, clean stop on SIGTERM, crash file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

// VELT_BINARY_DIR, when set and not empty, wins over the path compiled in as VELT_PROGRAM, so one
// test binary can run a program from another build folder: /b gives /b/src/app/veltconnect.
std::string program() {
    const char* b = std::getenv("VELT_BINARY_DIR");
    if (b && *b) return std::string(b) + "/src/app/veltconnect";
    return VELT_PROGRAM;
}

std::string readall(const fs::path& p) { return velt::testsupport::readfile(p.string()); }

// The program's data folder for one test.
struct datadir {
    velt::testsupport::tempfolder folder;
    // Initialised from folder, so folder has to stay declared before it: members are set up in the
    // order of their declaration.
    fs::path path = folder.path();
    // Joins every file of the log folder, in whatever order the directory gives them. It answers
    // an empty string while the folder does not exist, so a test can poll it before the program
    // has created anything.
    std::string logtext() const {
        std::string all;
        if (!fs::exists(path / "log")) return all;
        for (auto& e : fs::directory_iterator(path / "log")) all += readall(e.path());
        return all;
    }
};

// Starts the program with its output kept in a file; no core dumps.
pid_t start(const std::vector<std::string>& args, const fs::path& out) {
    pid_t pid = fork();
    if (pid == 0) {
        // The limit survives execv, so the program inherits it and the crash test leaves no core
        // file behind.
        rlimit none {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // Mode "w" empties the file, so a second start with the same path keeps only the output of
        // its own run. Descriptors 1 and 2 both go there and stay open across execv.
        FILE* f = std::fopen(out.c_str(), "w");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<std::string> all {program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv only points into the strings of all, which must therefore stay alive and unchanged
        // until execv.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied buffers, and keeps it from going on as a second
        // test runner.
        _exit(127);
    }
    return pid;
}

// Checks every 10 ms, so 60000 gives 6000 tries, and once more after the last sleep. The time
// spent in cond itself is not counted, so a slow condition makes the wait longer than ms.
bool waitfor(const std::function<bool()>& cond, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// True once the process catches `sig` (its handler is installed), as /proc tells.
bool catches(pid_t pid, int sig) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    // SigCgt is a hexadecimal mask in which signal n has bit n-1. For SIGINT, which is 2, a mask
    // of 4002 shifted right by 1 gives 2001, whose lowest bit is set.
    for (std::string line; std::getline(f, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    // A process that is gone or has no such line counts as not catching, so a caller that polls
    // simply tries again.
    return false;
}

// Waits for the process to end; returns its wait status, or -1 when it did not end in time.
int finish(pid_t pid, int ms) {
    int status = 0;
    for (int i = 0; i < ms / 10; ++i) {
        // With WNOHANG waitpid returns 0 while the child still runs, and its pid once it has ended
        // and been reaped.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL cannot be caught, so the blocking waitpid after it returns and no child is left over
    // for the next test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::vector<std::string> args(const datadir& d) { return {"--no-window", "--datadir", d.path.string(), "--port", "0"}; }

TEST(Process, StartsLogsAndStopsCleanlyOnSigterm) {
    datadir d;
    // An empty file of this name is enough to turn the log on; the test without it expects no log
    // folder.
    std::ofstream(d.path / "logging").close();
    pid_t pid = start(args(d), d.path / "out.txt");
    // Waiting for this thread's line keeps SIGTERM from arriving during start-up, before the
    // threads whose exit lines are checked below have logged anything.
    ASSERT_TRUE(waitfor([&] { return d.logtext().find("deloldfilesthread id=") != std::string::npos; }, 60000))
        << d.logtext();
    EXPECT_TRUE(fs::is_directory(d.path / "tmp"));
    kill(pid, SIGTERM);
    int status = finish(pid, 20000);
    // -1 is no wait status, so it has to be ruled out before the W macros look at the value.
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(d.path / "log")) files.push_back(e.path());
    // One run writes one file. The line checks below rely on it, since logtext would join several
    // files in no fixed order.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("[0-9]{8}_[0-9]{6}\\.txt")));
    std::string log = d.logtext();
    // Date, time, a 12-character number padded with blanks, a four-character name, four digits and
    // the text, as in "main 0001 main exit".
    std::regex line("[0-3][0-9]\\.[01][0-9]\\.[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [ 0-9]{12} "
                    "[a-z][a-z ]{3} [0-9]{4} .*");
    size_t pos = 0, lines = 0;
    std::string last;
    while (pos < log.size()) {
        size_t end = log.find("\r\n", pos);
        // This has to stop the test: npos + 2 wraps round to 1, and the loop would start over near
        // the beginning of the log.
        ASSERT_NE(end, std::string::npos) << "line without CR LF";
        last = log.substr(pos, end - pos);
        EXPECT_TRUE(std::regex_match(last, line)) << last;
        pos = end + 2;
        ++lines;
    }
    EXPECT_GT(lines, 20u);
    EXPECT_NE(log.find("main 0001 arg[0]: veltconnect\r\n"), std::string::npos);
    EXPECT_NE(log.find("main 0001 appdatadir=" + d.path.string() + "\r\n"), std::string::npos);
    for (const char* t : {"communicatorthread", "datamanagerthread", "ftpthread", "updaterthread", "deloldfilesthread"})
        EXPECT_NE(log.find(std::string(t) + " exit\r\n"), std::string::npos) << t;
    EXPECT_NE(log.find("main 0001 main exit\r\n"), std::string::npos);
    EXPECT_NE(log.find("main 0001 all threads finished\r\n"), std::string::npos);
    // last still holds the final line from the loop, so the log must end with main's single dot.
    EXPECT_TRUE(std::regex_match(last, std::regex(".* main 0001 \\.")));
}

TEST(Process, NoLogFolderWithoutTheMarker) {
    datadir d;
    pid_t pid = start(args(d), d.path / "out.txt");
    // With no log to watch, the test waits for the tmp folder and the SIGINT handler. Before the
    // handler is installed SIGINT would kill the process, and WIFEXITED below would be false.
    ASSERT_TRUE(waitfor([&] { return fs::is_directory(d.path / "tmp") && catches(pid, SIGINT); }, 60000));
    kill(pid, SIGINT);
    int status = finish(pid, 20000);
    ASSERT_TRUE(status != -1 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(d.path / "log"));
}

TEST(Process, CrashSignalLeavesACrashFile) {
    datadir d;
    std::ofstream(d.path / "logging").close();
    pid_t pid = start(args(d), d.path / "out.txt");
    ASSERT_TRUE(waitfor([&] { return d.logtext().find("deloldfilesthread id=") != std::string::npos; }, 60000));
    kill(pid, SIGSEGV);
    int status = finish(pid, 10000);
    ASSERT_NE(status, -1);
    // Although a crash file is written, the process must still end by a signal and not by a normal
    // exit.
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<fs::path> crashes;
    for (auto& e : fs::directory_iterator(d.path))
        if (e.path().filename().string().rfind("crash_", 0) == 0) crashes.push_back(e.path());
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_TRUE(std::regex_match(crashes[0].filename().string(), std::regex("crash_[0-9]{8}_[0-9]{6}\\.txt")));
    std::string text = readall(crashes[0]);
    // The match covers the whole file, so the text has no line end of its own; the same text must
    // turn up in the output and, followed by CR LF, in the log.
    EXPECT_TRUE(std::regex_match(text, std::regex("exception b@[0-9a-f]+ thread=[0-9]+"))) << text;
    EXPECT_NE(readall(d.path / "out.txt").find(text), std::string::npos);
    EXPECT_NE(d.logtext().find(text + "\r\n"), std::string::npos);
}

TEST(Process, HelpVersionAndBadOptions) {
    datadir d;
    struct {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{"--help"}, 0, "--datadir DIR"},
        {{"--version"}, 0, "veltconnect "},
        {{"--port", "abc"}, 2, "--port needs a number"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"nosuchcommand"}, 2, "unknown command nosuchcommand"},
    };
    for (const auto& c : cases) {
        pid_t pid = start(c.args, d.path / "out.txt");
        int status = finish(pid, 10000);
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << c.args[0];
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args[0];
        // The file holds standard output and error together, so the check does not depend on which
        // of them a message went to.
        EXPECT_NE(readall(d.path / "out.txt").find(c.text), std::string::npos) << c.args[0];
    }
}

}  // namespace
