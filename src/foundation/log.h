// Program log: one shared file, one tag per module.
//
//   static const velt::logmodule log_{"web "};
//   log_("started webserver at port %d", port);
//
// Lines are dropped while file logging is off (no "logging" marker in the data folder).
#pragma once

namespace velt {

class logmodule {
public:
    explicit constexpr logmodule(const char* tag) : tag_(tag) {}

    void operator()(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

    // Logs the calling thread's last operating-system error with its text.
    void lasterror() const;

    const char* tag() const { return tag_; }

private:
    const char* tag_;
};

}  // namespace velt
