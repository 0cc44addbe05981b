// Sampling-program data: registers 8000-9349 of the register image (a common part and twelve
// programs of 100 registers), their text description for the pages, and the program-data
// file ".qvprg": a 4000-byte image (header text, the 1350 registers low byte first, zeros)
// packed with our own deflate form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicedata/devicerecord.h"

namespace velt {

constexpr size_t programimagebytes = 4000;
constexpr size_t programimageregsoffset = 200;
constexpr char programimageheader[] = "ZANT PN Programdata";
constexpr int programactiveoffset = 1;  // register of a program that is non-zero while it runs

// First register of program p (1..12).
constexpr int programbase(int p) { return regfirstprogram + 100 * (p - 1); }

// The settings of one program record (100 words) as label/value rows. The forms differ in
// where the program end appears: the description and the HTML log block show it in place of
// the run count (the description once more further down), the PDF log block after the
// chaining row only.
enum class settingsform { description, loghtml, logpdf };
struct settingsrow {
    std::string label;
    std::string value;
    bool heading = false;  // bold, without a value
};
std::vector<settingsrow> programsettings(std::span<const uint16_t> words, uint16_t variant, uint16_t volumeunit,
                                         settingsform form);
// The rows as the HTML table of the program page or of the log (one row a line).
std::string settingstablehtml(const std::vector<settingsrow>& rows, settingsform form);

// The HTML table describing program p of the device; empty for p outside 1..12.
std::string programdescription(const devicerecord& dev, int p);

bool programactive(const devicerecord& dev, int p);

// Copies 1350 registers into the program data block and marks no program active.
void loadprogramregisters(std::vector<uint16_t>& regs, std::span<const uint16_t> program);

// The unpacked 4000-byte file image of the device's program data, and the registers of an
// unpacked image (nothing unless it holds the header text with its zero and all
// registers, within 4000 bytes).
std::vector<uint8_t> programimage(const devicerecord& dev);
std::optional<std::vector<uint16_t>> programimageregisters(std::span<const uint8_t> image);

// "progdata_<serial>_<name>" made safe for a file name, then ".qvprg".
std::string programfilename(const std::string& serial, const std::string& name);

// Packed file contents and back; unpacking refuses anything that is not one valid image.
std::vector<uint8_t> packprogramfile(const devicerecord& dev);
std::optional<std::vector<uint16_t>> unpackprogramfile(std::span<const uint8_t> file);

}  // namespace velt
