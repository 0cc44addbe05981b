// The firmware update: a state machine that the updater thread steps every 100 ms.
//   phase 0 idle, 1 start, 2 waiting for the device in its boot mode, 3 writing the image,
//   4 the communicator sends the firmware's text files ("uploadfirmwaretextfiles").
// The download tool is the platform's (platform/dfutool.h). Progress reaches the user as status
// messages, the info line and the technical log; the firmware page reads the last two.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace velt::updater {

enum phase : int32_t { idle = 0, starting = 1, waiting = 2, writing = 3, sendingtexts = 4 };

// The text-file phase reports through firmwaretexts::result (device/firmwaretexts.h).

struct deadlines {
    uint32_t waitms = 60000;     // for the device to show up in its boot mode
    uint32_t writems = 120000;   // for the image to be written, from when the device was found
    uint32_t textsms = 1800000;  // for the communicator's result of the text files
};
// The product's values; a test run may shorten them with VELTCONNECT_TEST_UPDATE_DEADLINES
// ("wait,write,texts" in ms).
deadlines activedeadlines();

// Hooks the step into the updater thread.
void install();
// One step (the updater thread's; tests call it directly).
void step();
// Ends a running update and forgets all state (when the updater thread ends, and in tests).
void reset();

// The start button. Ignored while an update runs; false then.
bool requestgo();
int32_t currentphase();

// The first "*.dfu" of a folder (case-insensitive order); empty when there is none.
std::string firstimage(const std::string& folder);
// Checks a chosen folder (first image over 100000 bytes with the "DfuSe" signature, a
// "Startwerte.txt" beside it). An accepted folder is stored with its image name, announced and
// returned as the image's file name; a refused one changes nothing and, with `why`, says what
// is missing or wrong (a translatable text).
std::optional<std::string> choosefolder(const std::string& folder, std::string* why = nullptr);
// True when a checked image is chosen (the start button is offered only then).
bool imagechosen();
// The text of "fupd_swinfo": the chosen image and its folder.
std::string imageinfo();

// The info line ("fupd_info"), emptied when its time is up.
std::string infotext();
void setinfo(uint32_t durationms, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The technical log ("fupdlog"): HTML lines. takelog gives it when it changed since the last
// call, so a page refresh sends it only then.
void logline(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::optional<std::string> takelog();
std::string technicallog();

}  // namespace velt::updater
