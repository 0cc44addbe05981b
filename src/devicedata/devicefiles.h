// Byte and text formats of the files in a device folder, without any file access:
//   log_YYYYMMDD  11 bytes per event: code, hour, minute, second, P0, then P1, P2, P3 as
//                 16-bit words, low byte first
//   bottlelog     "0,day,month,year,hour,minute,second,count\n" then per bottle
//                 "1,fillday,fillmonth,fillyear,fillhour,fillminute,requested,taken,duration,volume,deviceword\n"
//   progstartpar  "day,month,year,hour,minute,second,program\n" then 100 lines "%u\n"
//   lastupdated   "%02d-%02d-%04d %02d:%02d:%02d" (month, day, year, hour, minute, second)
// Readers treat their input as untrusted: they keep what is whole and skip the rest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicedata/logrecord.h"

namespace velt {

constexpr size_t dayfilerecordsize = 11;

std::vector<uint8_t> encodedayfile(const std::vector<logentry>& entries);
// Whole records only: a file of 10 bytes or less holds no events, a trailing part is ignored.
std::vector<logentry> decodedayfile(std::span<const uint8_t> data);

// "log_YYYYMMDD" for a date; parses the eight digits after the last "_" of a day file name.
std::string dayfilename(int day, int month, int year);
bool parsedayfilename(std::string_view name, int& day, int& month, int& year);

std::string encodebottlelog(const std::vector<bottleentry>& table);
// Merges the file's entries into the table; returns the number of entries read.
uint32_t decodebottlelog(std::string_view text, std::vector<bottleentry>& table);

std::string encodeprogstartpar(const std::vector<progstartentry>& table);
uint32_t decodeprogstartpar(std::string_view text, std::vector<progstartentry>& table);

std::string lastupdatedtext(int day, int month, int year, int hour, int minute, int second);

}  // namespace velt
