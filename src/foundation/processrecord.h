// processrecord: a child process watched line by line. The updater polls it in its 100 ms
// steps; every poll reads at most `pollbytes` of the output that is waiting (standard output
// and standard error alike), and complete lines of both queue up in arrival order.
//
//   velt::processrecord p;
//   p.start("dfu-util", {"-l"});        // logs "started dfu-util -l" (tag "proc")
//   p.poll();
//   while (auto line = p.takeline()) ...;
//   p.stop();                           // terminates and reaps; p.detach() lets it finish
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/childprocess.h"

namespace velt {

class processrecord {
public:
    static constexpr size_t pollbytes = 9999;
    static constexpr size_t maxline = 9999;  // a longer line is queued in pieces

    bool start(const std::string& program, const std::vector<std::string>& args);
    bool started() const { return child_.started(); }
    int pid() const { return child_.pid(); }
    void poll();
    std::optional<std::string> takeline();
    // True when the child has ended, all its output was read and every line taken.
    bool ended();
    void stop();
    void detach();

private:
    // Standard output and standard error each have their current line, so their lines never mix.
    void feed(const std::string& bytes, std::string& current);
    void flush(std::string& current);
    void reset();

    platform::childprocess child_;
    std::string outline_;
    std::string errline_;
    std::deque<std::string> lines_;
};

}  // namespace velt
