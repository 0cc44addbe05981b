/*
 * Reads a typed line with the terminal's echo off, putting the saved settings back before the
 * result is looked at, and wipes memory with a call the compiler may not drop. Piped input skips
 * the prompt.
 */
#include "platform/secrets.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace velt::platform {

std::optional<std::string> readsecretline(const std::string& prompt) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            // ECHONL still shows the Enter key's newline, so later output starts on a fresh line.
            quiet.c_lflag |= ECHONL;
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got) return std::nullopt;
    // Input piped from a file with Windows line ends leaves a carriage return behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Linux has no store of this kind; the callers seal with a key file of their own.
std::optional<std::string> sealforuser(std::string_view) { return std::nullopt; }
std::optional<std::string> openforuser(std::string_view) { return std::nullopt; }

void wipesecret(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace velt::platform
