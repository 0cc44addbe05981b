// What the FTP work leaves for the rest of the program, seen from a test: the commands posted to
// the data manager's queue and the status messages, plus the data folder and settings it uses.
//
// While a probe lives, a thread of its own serves the data manager's queue: it records every
// command and answers the FTP work's "saveandinformui" call with `saveanswer` (1: saved) or, after
// runrealdatamanager(), runs the real data manager's commands instead.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"
#include "ftp/ftpenv.h"

namespace velt::testing {

class workerprobe {
public:
    ~workerprobe() {
        stop_ = true;
        if (server_.joinable()) server_.join();
    }
    void start(const std::string& datadir) {
        process().appdatadir = datadir;
        settings::reset();
        velt::statusmessages().clear();
        while (workers::datamanager().queue().take()) {
        }
        server_ = std::thread([this] { serve(); });
    }
    void setftpport(int port) { settings::settext("ftpport", std::to_string(port), false); }
    // From now on the data manager's own commands run (register them first).
    void runrealdatamanager() { real_ = true; }

    // The commands posted since the last look (as log lines show them), oldest first, once the
    // queue is served.
    std::vector<std::string> datamanagercommands() {
        constexpr int settlelooks = 5000;
        for (int i = 0; i < settlelooks && (workers::datamanager().queue().pending() > 0 || busy_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> lines;
        lines.swap(lines_);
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

    std::atomic<int> saveanswer {1};

private:
    static constexpr uint32_t waitms = 10;

    void serve() {
        commandqueue& q = workers::datamanager().queue();
        while (!stop_) {
            busy_ = true;
            if (real_) {
                const bool worked = workers::datamanager().runround();
                busy_ = false;
                if (!worked) q.waitforwork(waitms);
                continue;
            }
            std::optional<command> c = q.take();
            if (!c) {
                busy_ = false;
                q.waitforwork(waitms);
                continue;
            }
            {
                std::lock_guard<std::mutex> g(m_);
                lines_.push_back(c->logline());
            }
            if (c->name == "saveandinformui") q.complete(c->callid, std::nullopt, saveanswer.load());
            else q.complete(c->callid, std::nullopt, std::nullopt);
            busy_ = false;
        }
    }

    std::atomic<bool> stop_ {false};
    std::atomic<bool> real_ {false};
    std::atomic<bool> busy_ {false};  // a command was taken and is not yet recorded
    std::mutex m_;
    std::vector<std::string> lines_;
    std::thread server_;
};

}  // namespace velt::testing
