#include "foundation/processrecord.h"

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"proc"};

std::string joined(const std::string& program, const std::vector<std::string>& args) {
    std::string s = program;
    for (const std::string& a : args) s += " " + a;
    return s;
}
}  // namespace

bool processrecord::start(const std::string& program, const std::vector<std::string>& args) {
    stop();
    if (!child_.start(program, args)) {
        log_("could not start %s", joined(program, args).c_str());
        return false;
    }
    log_("started %s", joined(program, args).c_str());
    return true;
}

void processrecord::flush(std::string& current) {
    if (!current.empty()) lines_.push_back(std::move(current));
    current.clear();
}

// Not the program's line splitter (foundation/textlines.h): the output comes in pieces, a line
// may wait for its end in `current`, and a lone CR ends a line too (tools redraw progress lines
// with it); empty lines are dropped.
void processrecord::feed(const std::string& bytes, std::string& current) {
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            flush(current);
            continue;
        }
        current += c;
        if (current.size() >= maxline) flush(current);
    }
}

void processrecord::poll() {
    if (!child_.started()) return;
    std::string out, err;
    child_.readavailable(out, err, pollbytes);
    feed(out, outline_);
    feed(err, errline_);
    // The last line of a tool that ends without a line end still counts.
    if (child_.finished()) {
        flush(outline_);
        flush(errline_);
    }
}

std::optional<std::string> processrecord::takeline() {
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

bool processrecord::ended() { return child_.finished() && lines_.empty() && outline_.empty() && errline_.empty(); }

void processrecord::reset() {
    outline_.clear();
    errline_.clear();
    lines_.clear();
}

void processrecord::stop() {
    child_.stop();
    reset();
}

void processrecord::detach() {
    child_.detach();
    reset();
}

}  // namespace velt
