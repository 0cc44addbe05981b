// The display text of one event and the filter of the log views. Texts are German with their
// translatable parts between "|" marks; codes without a text give an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedata/devicerecord.h"
#include "devicedata/logrecord.h"

namespace velt {

// The text of an event; unless withouttime it begins with "hh:mm:ss ". Register 295 (volume
// measured) and 8010 (flow unit) of the device record shape some texts.
std::string eventtext(const devicerecord& dev, const logentry& e, bool withouttime = false);

// A measured quantity an event carries: value / 10^decimals in unit ("" for counts and numbers).
struct eventquantity {
    int64_t value = 0;
    int decimals = 0;
    std::string unit;
    std::string text() const;  // "-1.25", "190"; a point before the decimals
};

// The quantities of an event, as numbers for analysis: none for events without one; code 20
// gives inside and outside temperature, 24 the PT1000 temperature and the battery voltage, 28
// the flow from the analog input and that input's current.
std::vector<eventquantity> eventquantities(const devicerecord& dev, const logentry& e);

// The analog input value v (hundredths of a milliampere) as flow in hundredths of the flow
// unit, from the device's full-scale value (registers 8013, 8014) and input range (4749).
int32_t analogflow(const devicerecord& dev, int32_t v);
// "m³/h", "l/s", "m³/s"; "mA" for any other flow unit word (the flow is then the current).
const char* flowunitname(const devicerecord& dev);

// Log view check boxes.
constexpr int filterprogram = 1;     // "logprg"
constexpr int filterprogparams = 2;  // "logprgpar"
constexpr int filtererrors = 4;      // "logerr"
constexpr int filtersystem = 8;      // "logsys"

bool eventfilter(const devicerecord& dev, int code, int mask, int p1);

}  // namespace velt
