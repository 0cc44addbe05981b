#pragma once
// The sampler's 128 x 64 monochrome display: a status screen and a menu, drawn with a
// small built-in 5 x 7 font and moved through by the key codes of the key block.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records.h"

namespace samplersim {

constexpr int kDisplayWidth = 128;
constexpr int kDisplayHeight = 64;
constexpr int kDisplayBytes = kDisplayWidth * kDisplayHeight / 8;

// Key codes as the program writes them into the key block.
enum KeyCode : int {
    kKeyEnter = 10, kKeyEsc = 27, kKeyLeft = 65, kKeyUp = 66, kKeyRight = 67, kKeyDown = 68,
};

struct DisplayStatus {
    std::string name, serial;
    DateTime now;
    int active_program = 0;
    int bottle = 0, bottles = 0;
    int battery_centivolt = 0;
    int temperature_centi = 0;
    int events = 0;
    std::string ip;
    std::vector<std::string> programs;  // one line per program
};

class Display {
public:
    // Applies a key; unknown codes change nothing. Returns whether it was understood.
    bool key(int code);
    // The display memory: byte k covers column k % 128 of page k / 128; bit b is the
    // pixel in row 63 - (8 * page + b), counted from the top. A set bit is lit.
    std::array<uint8_t, kDisplayBytes> render(const DisplayStatus& s) const;
    // Text lines of the current screen (for logs and tests).
    std::vector<std::string> lines(const DisplayStatus& s) const;
    std::string screen() const;

private:
    enum class Screen { status, menu, page };
    Screen screen_ = Screen::status;
    int cursor_ = 0;       // menu item
    int program_ = 1;      // program shown on the programs page
};

}  // namespace samplersim
