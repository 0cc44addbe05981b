/*
 * Renders one logged event as German display text or as numbers with units, and decides which
 * events a log view shows. The event code determines what P1, P2 and P3 mean, so the text switch
 * and the quantity switch have to agree on each code they share. Registers of the device record
 * add the flow unit, the analog scaling and whether sample volumes count. Both switches read the
 * same unit tables.
 */
#include "devicedata/eventtext.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "foundation/text.h"

namespace velt {

namespace {

// Indexed by P1 of code 1, so the order is part of the data format. Entry 0 is empty: error 0
// shows as a bare time. A P1 beyond the table is printed as a number.
constexpr std::array<std::string_view, 32> errornames = {
    "",
    "|Fehler Verteiler|",
    "|Fehler Ansaugen|",
    "|Fehler Spülen|",
    "|Fehler Verschmutzung|",
    "|Spannungsausfall Ende|",
    "|Akku laden|",
    "|Akku leer|",
    "|max PN/Flasche|",
    "|Saugzeit|",
    "|Analogsignal A1|",
    "|Tür offen|",
    "|Innenraumtemperatur|",
    "|Quetschventil|",
    "|Ventilsystem|",
    "|Notabschaltung|",
    "|Spannungsausfall|",
    "|Akku defekt|",
    "|Flasche überfüllt|",
    "|Analogsignal|",
    "|Pos1 nicht erkannt|",
    "|Hahnantrieb|",
    "|Wartung notwendig|",
    "|Modem nicht angeschlossen|",
    "|Zulauf undicht|",
    "|keine Druckluft|",
    "|nicht entlüftet|",
    "|zeitliche Fehlprogrammierung|",
    "|Schlauchpumpe blockiert|",
    "|Wassersensor|",
    "|Pumpenschlauch|",
    "|Programmparameter|",
};

// Indexed by a five-bit field of P1 in the limit events. The field reaches 31 but the table ends
// at 27, so users must check the size first.
constexpr std::array<std::string_view, 28> unitnames = {
    "",     "°C",      "°F",   "[pH]",  "mg/L-N", "mV",       "mg/L",   "µg/L",    "mS/cm", "µS/cm",
    "%",    "%sat",    "ppm",  "ppt",   "ppb",    "m",        "ft",     "psi",     "cell/mL",
    "mmHG", "NTU",     "FNU",  "RFU",   "V",      "µE/S/n^2", "KOhm/cm", "Ohm-cm", "Mohm-cm",
};

constexpr std::array<std::string_view, 4> flowunits = {"", "m³/h", "l/s", "m³/s"};

// The source sits in bits 2 to 5 of P1. A P1 of 20 gives source 5, which is SDI-12 channel 1;
// sources 0, 14 and 15 get no prefix.
std::string limitsource(int p1) {
    const int source = (p1 >> 2) & 15;
    if (source == 1) return "Analog 1 ";
    if (source == 2) return "Analog 2 ";
    if (source == 3 || source == 4) return "WTW ";
    if (source >= 5 && source <= 13) return "SDI-12 Channel " + std::to_string(source - 4) + " ";
    return "";
}

void appendlimitvalue(std::string& out, int p1, int p2, int p3) {
    // P3 is the high word and P2 the low word of a signed count of ten-thousandths: 65535 and
    // 60536 make -5000, shown as "-0.5000 ". The minus is written separately because the whole
    // part, 0, cannot carry it. Widening to 64 bits lets the smallest 32-bit value be negated.
    const int32_t value = static_cast<int32_t>((static_cast<uint32_t>(p3) << 16) + static_cast<uint32_t>(p2));
    const int64_t v = value;
    if (v < 0)
        appendf(out, "-%lld.%04lld ", static_cast<long long>(-v / 10000), static_cast<long long>(-v % 10000));
    else
        appendf(out, "%lld.%04lld ", static_cast<long long>(v / 10000), static_cast<long long>(v % 10000));
    const size_t unit = static_cast<size_t>((p1 >> 6) & 31);
    if (unit < unitnames.size()) out += unitnames[unit];
}

// The text after the time prefix; false for codes (or values) without a text.
bool eventbody(const devicerecord& dev, const logentry& e, std::string& out) {
    // Only the low five bits hold the bottle number: a P1 of 37 means bottle 5.
    const int bottle = e.p1 & 31;
    switch (e.code) {
    case 1:
        if (e.p1 >= 0 && static_cast<size_t>(e.p1) < errornames.size())
            out += errornames[static_cast<size_t>(e.p1)];
        else
            appendf(out, "|Fehler| %d", e.p1);
        return true;
    case 2: appendf(out, "|Programm| %d |Start|", e.p1); return true;
    case 3: appendf(out, "|Programm| %d |Ende|", e.p1); return true;
    case 4: appendf(out, "|Programm| %d |Pause|", e.p1); return true;
    case 5: appendf(out, "|Programm| %d |fortgesetzt|", e.p1); return true;
    case 6: out += "|Systemstart|"; return true;
    case 9: appendf(out, "|Flaschenwechsel| => %d", e.p1); return true;
    case 10:
    case 27:
        if (dev.measuresvolume())
            appendf(out, "|Probenahme in Flasche| %d %dml", bottle, e.p2);
        else
            appendf(out, "|Probenahme in Flasche| %d", bottle);
        return true;
    case 21: appendf(out, "|Proben angefordert|: %d |genommen|: %d", e.p1, e.p2); return true;
    case 22: appendf(out, "|Flasche| %d: %d |Proben angefordert|, %d |genommen|", e.p3, e.p1, e.p2); return true;
    case 23: out += "|Passwortzugriff|"; return true;
    case 24: appendf(out, "%3d.%02d°C   ", e.p1 / 100, e.p1 % 100); return true;
    case 30:
        // P2 tells what the overfill protection did. Any other P2 has no text, so the event is
        // treated like an unknown code.
        if (e.p2 == 1) {
            appendf(out, "|Überfüllsicherung, Probe verworfen Programm| %d", e.p1);
            return true;
        }
        if (e.p2 == 2) {
            appendf(out, "|Überfüllsicherung, Flaschenwechsel Programm| %d", e.p1);
            return true;
        }
        return false;
    case 33: appendf(out, "|Analogwert|: %d.%02dmA", e.p1 / 100, e.p1 % 100); return true;
    case 35: appendf(out, "|Gesamtmenge|: %d ml", e.p3); return true;
    case 36: {
        // Whole units in P2, thousandths in P3, shown to one decimal; rounding carries into
        // the whole units (2 and 960 thousandths read 3.0).
        const int tenths = (e.p2 * 1000 + e.p3 + 50) / 100;
        appendf(out, "|Durchfluss bei Probenahme| %d.%d ", tenths / 10, tenths % 10);
        const uint16_t unit = dev.flowunit();
        if (unit < flowunits.size()) out += flowunits[unit];
        return true;
    }
    case 37: out += e.p1 == 0 ? "|RWA-DWA STATUS AUS|" : "|RWA-DWA STATUS EIN|"; return true;
    case 38:
        out += limitsource(e.p1);
        out += "exceeded limit: Value=";
        appendlimitvalue(out, e.p1, e.p2, e.p3);
        return true;
    case 39:
        out += limitsource(e.p1);
        // Bit 11 of P1 tells the direction; it lies just above the unit field in bits 6 to 10.
        out += (e.p1 & (1 << 11)) ? "fell below limit: Value=" : "above limit: Value=";
        appendlimitvalue(out, e.p1, e.p2, e.p3);
        return true;
    default: return false;
    }
}

}  // namespace

// The sign is taken from the value, not from the quotient, so -5 with two decimals gives "-0.05"
// instead of losing its minus. The remainder is padded with zeros to the number of decimals.
std::string eventquantity::text() const {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const int64_t a = value < 0 ? -value : value;
    std::string out = strprintf("%s%lld", value < 0 ? "-" : "", static_cast<long long>(a / scale));
    if (decimals > 0) appendf(out, ".%0*lld", decimals, static_cast<long long>(a % scale));
    return out;
}

int32_t analogflow(const devicerecord& dev, int32_t v) {
    constexpr int regfullscalelow = 8013, regfullscalehigh = 8014, reganalogrange = 4749;
    constexpr int range0to20 = 2;
    constexpr int32_t livezero = 400;  // 4 mA in hundredths
    // The full-scale flow is a 32-bit number, low word in the first register. It is held in 64
    // bits so that the multiplication below has room.
    const int64_t k = static_cast<int64_t>(static_cast<uint32_t>(dev.regs[regfullscalelow]) |
                                           (static_cast<uint32_t>(dev.regs[regfullscalehigh]) << 16));
    const bool zerobased = dev.regs[reganalogrange] == range0to20;
    // Dividing by the span in whole milliamperes leaves the result in hundredths. With full scale
    // 50 on the 4 to 20 mA range, 1200 (12 mA) gives 800 * 50 / 16 = 2500, or 25.00. Currents
    // below 4 mA count as no flow on that range.
    const int64_t scaled = zerobased ? v * k / 20 : (v < livezero ? 0 : (v - livezero) * k / 16);
    // Clamped before the cast, so a huge full-scale value cannot wrap into a wrong sign.
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN / 2, INT32_MAX / 2));
}

const char* flowunitname(const devicerecord& dev) {
    const uint16_t unit = dev.flowunit();
    // Returning data() as a C string works because the table entries are whole string literals,
    // which end in a zero byte.
    return unit >= 1 && unit < flowunits.size() ? flowunits[unit].data() : "mA";
}

std::vector<eventquantity> eventquantities(const devicerecord& dev, const logentry& e) {
    // Reads a 16-bit word as signed: 65436 becomes -100, which two decimals show as -1.00.
    auto s16 = [](int v) -> int64_t { return v > 32767 ? v - 65536 : v; };
    const std::string flow = flowunitname(dev);
    switch (e.code) {
    case 1: return {{e.p1, 0, ""}};                      // error number
    case 2: case 3: case 4: case 5: return {{e.p1, 0, ""}};  // program
    case 9: return {{e.p1, 0, ""}};                      // the new bottle
    case 10:
    case 27:
        if (dev.measuresvolume()) return {{e.p2, 0, "ml"}};
        return {{e.p1 & 31, 0, ""}};                     // the bottle
    case 20: return {{s16(e.p1), 2, "°C"}, {s16(e.p3), 2, "°C"}};
    case 21: return {{e.p1, 0, ""}, {e.p2, 0, ""}};      // requested, taken
    case 22: return {{e.p1, 0, ""}, {e.p2, 0, ""}};
    case 24: return {{s16(e.p1), 2, "°C"}, {e.p2, 2, "V"}};
    case 28: return {{analogflow(dev, e.p1), 2, flow}, {e.p1, 2, "mA"}};
    case 33: return {{e.p1, 2, "mA"}};
    case 35: return {{e.p3, 0, "ml"}};
    // Keeps the full thousandths: P2 2 and P3 960 give 2.960, where the display text rounds to
    // 3.0.
    case 36: return {{static_cast<int64_t>(e.p2) * 1000 + e.p3, 3, flow}};
    case 37: return {{e.p1 == 0 ? 0 : 1, 0, ""}};
    case 38:
    case 39: {
        // Composed as in appendlimitvalue(); the four decimals match its ten-thousandths.
        const int32_t value = static_cast<int32_t>((static_cast<uint32_t>(e.p3) << 16) + static_cast<uint32_t>(e.p2));
        const size_t unit = static_cast<size_t>((e.p1 >> 6) & 31);
        return {{value, 4, unit < unitnames.size() ? std::string(unitnames[unit]) : std::string()}};
    }
    default: return {};
    }
}

std::string eventtext(const devicerecord& dev, const logentry& e, bool withouttime) {
    std::string body;
    // Tested before the time is added, so a code without a text gives an empty string and not a
    // lone time.
    if (!eventbody(dev, e, body)) return {};
    if (withouttime) return body;
    std::string out;
    appendf(out, "%02d:%02d:%02d ", e.hour, e.minute, e.second);
    return out + body;
}

// The mask bits add up: an event passes when one of the set groups accepts it, and a mask of 0
// accepts none. P1 matters only for code 1, where error 0 is left out. Codes 24 and 37 have a text
// but belong to no group, so they are not shown through this filter.
bool eventfilter(const devicerecord& dev, int code, int mask, int p1) {
    if (mask & filterprogram) {
        switch (code) {
        case 2: case 3: case 4: case 5: case 9: case 10: case 21: case 22: case 27: case 35: case 36:
        case 38: case 39:
            return true;
        // The analog value counts as a program event only on devices that measure volume;
        // otherwise the remaining groups are still tried.
        case 33:
            if (dev.measuresvolume()) return true;
            break;
        default: break;
        }
    }
    // Lets program starts through even when the wider program group is switched off.
    if ((mask & filterprogparams) && code == 2) return true;
    if ((mask & filtererrors) && ((code == 1 && p1 != 0) || code == 30)) return true;
    if ((mask & filtersystem) && (code == 6 || code == 23)) return true;
    return false;
}

}  // namespace velt
