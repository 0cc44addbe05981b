// The display text of one event and the filter of the log views. Texts are German with their
// translatable parts between "|" marks; codes without a text give an empty text.
#pragma once

#include <string>

#include "devicedata/devicerecord.h"
#include "devicedata/logrecord.h"

namespace velt {

// The text of an event; unless withouttime it begins with "hh:mm:ss ". Register 295 (volume
// measured) and 8010 (flow unit) of the device record shape some texts.
std::string eventtext(const devicerecord& dev, const logentry& e, bool withouttime = false);

// Log view check boxes.
constexpr int filterprogram = 1;     // "logprg"
constexpr int filterprogparams = 2;  // "logprgpar"
constexpr int filtererrors = 4;      // "logerr"
constexpr int filtersystem = 8;      // "logsys"

bool eventfilter(const devicerecord& dev, int code, int mask, int p1);

}  // namespace velt
