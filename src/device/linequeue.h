// Cuts a received byte stream into text lines and queues them for the console protocol. Not
// textlines (foundation/textlines.h): the bytes come one at a time, and consoles end lines with
// a lone CR too.
//
// A line ends at CR or LF; CRs are dropped and empty lines are not queued, so "\r\n", "\n" and
// "\r" each end one line. The waiting bytes live in a ring of a fixed or growing size; the queue
// keeps a bounded number of lines and drops the oldest when it is full. A growing ring may have
// a line limit: a line that passes it is a fault of the sender, and the queue takes no byte more
// until it is reset (the bytes that arrived never take more memory than the limit).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "foundation/log.h"

namespace velt {

class linequeue {
public:
    struct limits {
        std::size_t ringsize;    // bytes waiting for a line end
        std::size_t ringgrowth;  // 0: fixed ring, a full ring is cut as a line; else grow by this
        std::size_t slots;       // queued lines kept
        std::size_t linecut;     // longest queued line; 0 keeps lines whole
        std::size_t linelimit = 0;  // longest line a sender may send; 0: none
    };

    linequeue(const limits& lim, const logmodule& log) : lim_(lim), log_(&log) {}

    // Takes one byte; returns true and the line in `line` when the byte completed one. After an
    // overlong line, bytes are dropped.
    bool feed(char byte, std::string& line);
    // A line passed the line limit (until reset).
    bool overflowed() const { return overflowed_; }

    // Oldest queued line cut to `cut` characters; false (and `out` empty) when none is queued.
    bool getline(std::string& out, std::size_t cut);

    std::size_t queued() const { return lines_.size(); }
    std::size_t ringsize() const { return ringsize_; }
    std::size_t waiting() const { return pending_.size(); }
    void reset();

private:
    bool cut(std::string& line);

    limits lim_;
    const logmodule* log_;
    std::size_t ringsize_ = 0;  // 0 until the first byte arrives
    std::string pending_;
    std::deque<std::string> lines_;
    bool overflowed_ = false;
};

}  // namespace velt
