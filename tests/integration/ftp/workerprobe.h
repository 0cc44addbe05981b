// What the FTP work leaves for the rest of the program, seen from a test: the commands posted to
// the data manager's queue and the status messages, plus the data folder and settings it uses.
#pragma once

#include <string>
#include <vector>

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"
#include "ftp/ftpenv.h"

namespace velt::testing {

class workerprobe {
public:
    void start(const std::string& datadir) {
        process().appdatadir = datadir;
        settings::reset();
        velt::statusmessages().clear();
        datamanagercommands();
    }
    void setftpport(int port) { settings::settext("ftpport", std::to_string(port), false); }

    // The commands posted since the last look (as log lines show them), oldest first.
    std::vector<std::string> datamanagercommands() {
        std::vector<std::string> lines;
        while (auto c = workers::datamanager().queue().take()) lines.push_back(c->logline());
        return lines;
    }
    // The messages without their time-stamped HTML frame, oldest first.
    std::vector<std::string> statusmessages() const {
        std::vector<std::string> texts;
        for (std::string line : velt::statusmessages().lines()) {
            size_t start = line.find("&nbsp;</td><td>");
            size_t end = line.rfind("</td></tr></table>");
            if (start != std::string::npos && end != std::string::npos) {
                start += 15;
                texts.push_back(line.substr(start, end - start));
            }
        }
        return texts;
    }

    void cancelftp() { ftpenv::requestcancel(); }
    bool ftpcancelled() const { return ftpenv::cancelrequested(); }
};

}  // namespace velt::testing
