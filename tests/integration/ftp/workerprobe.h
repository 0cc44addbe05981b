// What the FTP work leaves for the rest of the program, seen from a test: the commands posted to
// the data manager's queue and the status messages, plus the data folder and settings it uses.
//
// While a probe lives, a thread of its own serves the data manager's queue: it records every
// command's log line and answers the FTP work's cmd::saveandinformui with `saveanswer` (1: saved)
// or, after runrealdatamanager(), runs the real data manager's handlers instead.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "devicedata/datamanager.h"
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
        // Installed before the thread starts: from then on only the probe's thread touches them.
        workers::datamanager().handleeach([this](auto& c) {
            using C = std::remove_cvref_t<decltype(c)>;
            {
                std::lock_guard<std::mutex> g(m_);
                lines_.push_back(commandlogline(c));
            }
            if constexpr (std::is_same_v<C, cmd::saveandinformui>)
                return saveanswer.load() == 1;
            else
                return typename C::result{};
        });
        server_ = std::thread([this] { serve(); });
    }
    void setftpport(int port) { settings::settext("ftpport", std::to_string(port), false); }
    // From now on the data manager's own handlers run: the probe's thread installs them and this
    // returns once it has.
    void runrealdatamanager() {
        real_ = true;
        constexpr int switchlooks = 5000;
        for (int i = 0; i < switchlooks && !switched_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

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
        datamanagerworker& w = workers::datamanager();
        while (!stop_) {
            if (real_ && !switched_) {
                registerdatamanagercommands(w);
                switched_ = true;
            }
            busy_ = true;
            const bool worked = w.runround();
            busy_ = false;
            if (!worked) w.queue().waitforwork(waitms);
        }
    }

    std::atomic<bool> stop_ {false};
    std::atomic<bool> real_ {false};
    std::atomic<bool> switched_ {false};
    std::atomic<bool> busy_ {false};  // a command was taken and is not yet recorded
    std::mutex m_;
    std::vector<std::string> lines_;
    std::thread server_;
};

}  // namespace velt::testing
