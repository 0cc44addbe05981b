/*
 * Turns the command line into an Options value or, on a problem, into a message and an exit code.
 * parse_options walks the arguments once from left to right: plain flags go to set_flag, channels
 * the build lacks are turned away, and everything else takes the next argument as its value and
 * goes to set_value. That function checks the value with the small parsers and reports trouble as
 * a valuefault, which the caller words. A given record notes which endpoints the user chose, and
 * demo_defaults, run after the last argument, fills in just the others.
 */
#include "options.h"

#include "sysio.h"
#include "textformat.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <string_view>

namespace samplersim {

// The defaults quoted here are plain text; changing one in Options does not change it here.
const char* const kUsageText =
    "usage: samplersim [options]\n"
    "A simulated water sampler: console over TCP and a pseudo-terminal, FTP server, memories.\n"
    "\n"
    "Channels:\n"
    "  --tcp HOST:PORT      console listener (default 127.0.0.1:2323; port 0 = any free port)\n"
    "  --no-tcp             no TCP console\n"
    "  --pty PATH           pseudo-terminal (USB console) with a symlink at PATH\n"
    "  --ftp HOST:PORT      FTP server (python3-pyftpdlib) on HOST:PORT (port 0 = any free)\n"
    "  --ftp-root DIR       folder the FTP server serves (default: a temporary folder)\n"
    "  --wire-log FILE      log every received line and byte, time-stamped, per channel\n"
    "  --demo               TCP, pseudo-terminal and FTP on free local ports\n"
    "Device:\n"
    "  --seed N             seed of the generated history (default 1)\n"
    "  --days N             days of history ending today (default 30)\n"
    "  --today YYYY-MM-DD   last day of the history (default: the local date)\n"
    "  --clock 'YYYY-MM-DD HH:MM:SS'  the device's clock stands still at this time (two reads\n"
    "                       of the device then give the same bytes)\n"
    "  --serial TEXT        serial number (default SK4-20417)\n"
    "  --name TEXT          device name, up to 20 Latin-1 characters, kept one byte each (default\n"
    "                       \"Klaeranlage Nord\")\n"
    "  --user NAME          console and FTP account (default admin)\n"
    "  --password TEXT      its password (default sampler)\n"
    "  --pass2 TEXT         service password for level 2 (default 4711)\n"
    "  --pass-reboot TEXT   service password for the restart (default 0815)\n"
    "  --device-code N      low byte of register 0, 1 or 3 (default 1)\n"
    "  --variant N          device variant, register 295 (default 2: volumes measured)\n"
    "  --reboot-ms N        how long a restart keeps the device away (default 3000)\n"
    "  --clock-offset S     the device clock runs S seconds ahead of the PC's (negative: behind)\n"
    "Faults:\n"
    "  --latency-ms N       delay every answer by N ms\n"
    "  --drop RATE          drop this share (0..1) of block answers\n"
    "  --corrupt RATE       damage this share of block answers (checksum no longer fits)\n"
    "  --stall-after N      stop answering after N block answers until the client reconnects\n"
    "  --silent             accept connections but never answer\n"
    "  --chatter            talk constantly without any recognisable text, never answer\n"
    "  --baud N             throttle the pseudo-terminal to N baud (10 bits per byte)\n"
    "Other:\n"
    "  --verbose            diagnostics on stderr (and the FTP server's own log)\n"
    "  --help               this text\n"
    "\n"
    "On start it prints one line per endpoint (\"tcp HOST PORT\", \"pty LINK DEVICE\",\n"
    "\"ftp HOST PORT ROOT\"), then \"ready\". SIGINT or SIGTERM stop it.\n";

namespace {

// Splits at the last colon, so a host may contain colons itself: "::1:2323" gives host "::1" and
// port 2323. An empty host, as in ":0", means 127.0.0.1. On failure out is left as it was.
bool parse_endpoint(std::string_view text, Endpoint& out) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string host(text.substr(0, colon));
    std::string port(text.substr(colon + 1));
    char* end = nullptr;
    long p = std::strtol(port.c_str(), &end, 10);
    // Leftover text such as "23x" shows as a non-zero *end. A number too large for long comes back
    // as the type's limit and fails the range test.
    if (port.empty() || *end || p < 0 || p > 65535) return false;
    out.host = host.empty() ? "127.0.0.1" : host;
    out.port = int(p);
    return true;
}

// Through long long: long has 32 bits on Windows, too few for a seed.
bool parse_int(const char* s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // An empty text needs its own test: it parses as 0 with end at the terminator, just like a
    // complete number.
    if (!*s || *end || errno || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parse_rate(const char* s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused too: its
    // comparisons are both false.
    if (!*s || *end || !(v >= 0 && v <= 1)) return false;
    out = v;
    return true;
}

// What an option's value failed in; `what` null when it was taken. The message names `arg`, or the
// value when that is null, or the option itself when it is unknown.
struct valuefault {
    const char* what = nullptr;
    const char* arg = nullptr;
    bool unknown = false;
    valuefault() = default;
    // Not explicit, so that set_value can return a bare string as its fault. The pointers are
    // borrowed, not copied, and must outlive the object.
    valuefault(const char* w, const char* a = nullptr) : what(w), arg(a) {}
};

// Which of the options that shape the demo's defaults were given.
struct given {
    // Needed because the values in Options do not tell a default from the same value typed by the
    // user.
    bool tcp = false, pty = false, ftp = false;
};

// The options without a value; false when `a` is none of them.
bool set_flag(std::string_view a, Options& o) {
    if (a == "--demo")
        o.demo = true;
    else if (a == "--verbose")
        o.verbose = true;
    else if (a == "--silent")
        o.silent = true;
    else if (a == "--chatter")
        o.chatter = true;
    else if (a == "--no-tcp")
        o.tcp_enabled = false;
    else
        return false;
    return true;
}

// An option with its value `v`; {"unknown option"} for a name that is none of them.
valuefault set_value(std::string_view a, const char* v, Options& o, given& g) {
    // Receives each whole number as long long; the limits passed to parse_int make the narrowing
    // casts below lossless.
    long long n = 0;
    if (a == "--tcp") {
        if (!parse_endpoint(v, o.tcp)) return "bad HOST:PORT";
        g.tcp = true;
    } else if (a == "--ftp") {
        // Parsed into a local first, so that o.ftp is set by a valid endpoint and not by a failed
        // attempt.
        Endpoint e;
        if (!parse_endpoint(v, e)) return "bad HOST:PORT";
        o.ftp = e;
        g.ftp = true;
    } else if (a == "--pty") {
        // Names the option, because the empty value would leave the message without anything after
        // its colon.
        if (!*v) return {"empty path for", "--pty"};
        o.pty_path = v;
        g.pty = true;
    } else if (a == "--ftp-root") {
        o.ftp_root = v;
    } else if (a == "--wire-log") {
        o.wire_log = v;
    } else if (a == "--seed") {
        if (!parse_int(v, 0, 0xFFFFFFFFLL, n)) return "bad seed";
        o.seed = uint32_t(n);
    } else if (a == "--days") {
        if (!parse_int(v, 0, 3650, n)) return "days must be 0..3650";
        o.days = int(n);
    } else if (a == "--today") {
        int y, m, d;
        char extra;
        // The trailing %c catches leftover text: "2026-01-05" fills 3 fields, "2026-01-05x" fills
        // 4 and is refused.
        if (std::sscanf(v, "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || y < 1901 || y > 2199 || m < 1 ||
            m > 12 || d < 1 || d > 31)
            return "bad date (YYYY-MM-DD)";
        o.today = v;
    } else if (a == "--clock") {
        int y, mo, d, h, mi, se;
        char extra;
        // As with --today, a count of 6 means that all fields were read and nothing follows them.
        if (std::sscanf(v, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &extra) != 6 || y < 1901 ||
            y > 2199 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59 || h < 0 ||
            mi < 0 || se < 0)
            return "bad time (YYYY-MM-DD HH:MM:SS)";
        o.clock = v;
    } else if (a == "--serial") {
        if (!*v || std::strlen(v) > 19) return "serial number must be 1..19 characters";
        o.serial = v;
    } else if (a == "--name") {
        // Held as the device holds it: one byte per character.
        const auto stored = utf8_to_device(v);
        if (!stored) return "device name must be Latin-1 text (UTF-8 on the command line)";
        // Measured after the conversion, so it counts characters: an umlaut takes two bytes in
        // UTF-8 but one here.
        if (stored->size() > 20) return "device name must be at most 20 characters";
        o.name = *stored;
    } else if (a == "--user") {
        // Launcher splits the "user" line at white space, so a space in the name would push part
        // of it into the password.
        if (!*v || std::strchr(v, ' ')) return "bad user name";
        o.user = v;
    } else if (a == "--password") {
        if (!*v || std::strchr(v, ' ')) return "bad password";
        o.password = v;
    } else if (a == "--pass2") {
        o.pass_level2 = v;
    } else if (a == "--pass-reboot") {
        o.pass_reboot = v;
    } else if (a == "--device-code") {
        if (!parse_int(v, 0, 255, n)) return "bad device code";
        o.device_code = int(n);
    } else if (a == "--variant") {
        if (!parse_int(v, 0, 65535, n)) return "bad variant";
        o.variant = int(n);
    } else if (a == "--reboot-ms") {
        if (!parse_int(v, 0, 600000, n)) return "bad reboot time";
        o.reboot_ms = int(n);
    } else if (a == "--clock-offset") {
        // Up to 366 days either way, in seconds.
        if (!parse_int(v, -366LL * 86400, 366LL * 86400, n)) return "bad clock offset";
        o.clock_offset_s = n;
    } else if (a == "--latency-ms") {
        if (!parse_int(v, 0, 600000, n)) return "bad latency";
        o.latency_ms = int(n);
    } else if (a == "--drop") {
        if (!parse_rate(v, o.drop_rate)) return "rate must be 0..1";
    } else if (a == "--corrupt") {
        if (!parse_rate(v, o.corrupt_rate)) return "rate must be 0..1";
    } else if (a == "--stall-after") {
        if (!parse_int(v, 0, 100000000, n)) return "bad count";
        o.stall_after = int(n);
    } else if (a == "--baud") {
        if (!parse_int(v, 50, 10000000, n)) return "bad baud rate";
        o.baud = int(n);
    } else {
        // For an unknown name the value is beside the point; the mark makes parse_options print
        // the option instead.
        valuefault f("unknown option");
        f.unknown = true;
        return f;
    }
    return {};
}

// The channel an option asks for when this build has none (the Windows build has neither a
// pseudo-terminal nor pyftpdlib); null for any other option.
const char* lacking(std::string_view a) {
    if (a == "--pty" && !sysio::has_pty()) return "the USB console (--pty)";
    if (a == "--ftp" && !sysio::has_ftp()) return "the FTP server (--ftp)";
    return nullptr;
}

// The demo's defaults: every endpoint on a free port, the pseudo-terminal in a folder of its own.
void demo_defaults(Options& o, const given& g) {
    // Replaces just the port; the host stays as it is in Options.
    if (!g.tcp) o.tcp.port = 0;
    if (!g.pty && sysio::has_pty()) {
        const char* run = std::getenv("XDG_RUNTIME_DIR");
        // An unset and an empty variable both lead to /tmp. With /run/user/1000 and process 4242
        // the path becomes /run/user/1000/samplersim-demo-4242/ttyACM0.
        std::string base = run && *run ? std::string(run) : "/tmp";
        // One folder per instance, so that two demos never take each other's port.
        o.pty_path = base + "/samplersim-demo-" + std::to_string(getpid()) + "/ttyACM0";
        // Marks the folder as the simulator's own; a path given with --pty does not get this mark.
        o.pty_folder_owned = true;
    }
    if (!g.ftp && sysio::has_ftp()) o.ftp = Endpoint{"127.0.0.1", 0};
}

}  // namespace

// An empty result means that the program should end with exit_code: 0 after --help, 2 after an
// error.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
    Options o;
    // Set to failure up front, so the error returns below need not touch it; --help and the normal
    // end change it to 0.
    exit_code = 2;
    auto fail = [&](const char* what, const char* arg) -> std::optional<Options> {
        std::fprintf(stderr, "samplersim: %s%s%s\n(see samplersim --help)\n", what, arg ? ": " : "", arg ? arg : "");
        return std::nullopt;
    };
    given g;
    // When an option with a value is repeated, the later one wins: "--seed 1 --seed 2" gives 2.
    // --no-tcp holds even if --tcp follows.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsageText, stdout);
            std::fputs(sysio::usage_note(), stdout);
            exit_code = 0;
            return std::nullopt;
        }
        if (set_flag(a, o)) continue;
        // Comes before the test for a missing value, so that the user learns first that the
        // channel does not exist in this build.
        if (const char* channel = lacking(a)) {
            std::fprintf(stderr, "samplersim: %s is not available in the Windows build\n", channel);
            return std::nullopt;
        }
        if (i + 1 >= argc) return fail("missing value for", argv[i]);
        // Takes the next argument as it stands, even one that starts with dashes; this is what
        // lets --clock-offset accept -60.
        const char* v = argv[++i];
        const valuefault f = set_value(a, v, o, g);
        if (!f.what) continue;
        // i already points at the value here, so the option's name is one place back.
        if (f.unknown) return fail(f.what, argv[i - 1]);
        return fail(f.what, f.arg ? f.arg : v);
    }
    // After the loop, so the place of --demo among the options does not matter and endpoints given
    // after it still count.
    if (o.demo) demo_defaults(o, g);
    exit_code = 0;
    return o;
}

}  // namespace samplersim
