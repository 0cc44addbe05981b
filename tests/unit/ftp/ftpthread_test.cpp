/*
 * Checks which status messages mark the end of an FTP read when they arrive as finished HTML lines
 * with a time in front.
 */
#include "ftp/ftpthread.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(ftpthread, statusMessagesThatEndARead) {
    const char* frame = "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>10:00:00&nbsp;</td><td>%s</td></tr></table>";
    struct {
        const char* message;
        bool ends;
    } cases[] = {
        {"|FTP beendet,| 12 |neue Eintr\xc3\xa4ge|", true},
        {"|Fehler FTP-Verbindung|", true},
        {"|Fehler FTP lesen: Verzeichnis|", true},
        {"|Fehler FTP-Verbindung| (#3)", false},
        {"|FTP Fehler| log_1.csv", false},
        {"|FTP-Verbindung ok|", false},
        {"ip_config.cfg ok", false},
    };
    // Text after the closing bar matters: "|Fehler FTP-Verbindung|" ends the read, the same
    // message followed by " (#3)" does not.
    for (const auto& c : cases) {
        char line[400];
        std::snprintf(line, sizeof line, frame, c.message);
        EXPECT_EQ(endsftpread(line), c.ends) << c.message;
    }
}

}  // namespace
}  // namespace velt
