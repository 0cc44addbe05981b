/*
 * Turns the registers of sampling programs into readable settings and into a program file and
 * back. For display, programsettings() reads one program's 100 words into label and value rows,
 * and settingstablehtml() lays these out as a table; programdescription() joins the two for a
 * device. For files, programimage() puts the registers behind a header text and packprogramfile()
 * compresses the result. unpackprogramfile() goes the other way and yields registers in the layout
 * loadprogramregisters() takes. Words between vertical bars are passed on as they stand.
 */
#include "devicedata/programdata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecs/zcodec.h"
#include "foundation/text.h"

namespace velt {

namespace {

// Offsets within a program's 100 registers.
enum programreg : int {
    pr_mode = 10,
    pr_modeparam = 11,
    pr_fillmode = 12,
    pr_fillvalue = 13,
    pr_runs = 14,
    pr_startmode = 15,
    // First of five registers in a row: day, month, year, hour and minute, as datetime() reads
    // them. pr_endday begins such a group too.
    pr_startday = 16,
    pr_rwainterval = 21,
    pr_chained = 23,
    pr_endset = 26,
    pr_endday = 27,
    pr_bottles = 34,
    pr_firstbottle = 35,
    pr_lastbottle = 36,
    pr_combined = 41,
    pr_combinedinterval = 42,
    pr_combinedfill = 43,
    pr_qtauto = 52,
    pr_qtmin = 53,
    pr_qtmax = 54,
    pr_composite = 56,
    pr_compositeevery = 57,
    pr_overflowmax = 63,
    pr_overflowmode = 64,
    pr_pause = 67,
    pr_serial = 69,
    pr_rwamode = 81,
    pr_quantitylow = 88,
    pr_quantityhigh = 89,
};

constexpr int intervalvariant = 7;

// An unknown mode gives an empty text, so the mode row still appears, without a value.
const char* modename(int mode) {
    switch (mode) {
    case 1: return "|Zeit|";
    case 2: return "|Menge analog|";
    case 3: return "|Menge digital|";
    case 4: return "|Ereignis Zeit|";
    case 5: return "|Ereignis Menge analog|";
    case 6: return "|Ereignis Menge digital|";
    case 7: return "|variabel Zeit|";
    case 8: return "|Ereignis Charge|";
    default: return "";
    }
}

// In these modes pr_modeparam is an interval in minutes, and the overflow row is left out.
bool timemode(int mode) { return mode == 1 || mode == 4 || mode == 7 || mode == 8; }

}  // namespace

std::vector<settingsrow> programsettings(std::span<const uint16_t> words, uint16_t variant, uint16_t volumeunit,
                                        settingsform form) {
    std::vector<settingsrow> out;
    // This one test covers every reg() call below, since the highest offset used is 89.
    if (words.size() < programregisters) return out;
    auto reg = [&](int r) -> int { return words[static_cast<size_t>(r)]; };
    auto datetime = [&](int first) {
        return strprintf("%02d.%02d.%04d %02d:%02d", reg(first), reg(first + 1), reg(first + 2), reg(first + 3),
                         reg(first + 4));
    };
    auto row = [&](std::string label, std::string value) { out.push_back({std::move(label), std::move(value), false}); };

    // Any non-zero start mode shows the stored date and time; zero means an immediate start.
    row("|Startart|", reg(pr_startmode) ? "|Zeit| " + datetime(pr_startday) : std::string("|sofort|"));
    // The log's PDF block always names the runs and shows the end further down; the page
    // and the HTML log show the end in place of the runs.
    if (reg(pr_endset) && form != settingsform::logpdf) {
        row("|Programmende|", datetime(pr_endday));
    } else {
        const int runs = reg(pr_runs);
        row("|Programmdurchläufe|", runs == 0   ? std::string("|Endloslauf|")
                                    : runs == 1 ? std::string("1 |Durchlauf|")
                                                : strprintf("%d |Durchläufe|", runs));
    }
    out.push_back({"|Einstellungen|", "", true});
    const int mode = reg(pr_mode);
    row("|Modus|", modename(mode));
    const int param = reg(pr_modeparam);
    // The interval is split into hours and minutes, and the rate is a whole-number division: 15
    // gives "00:15" and 4 samples per hour, 25 gives "00:25" and 2. The zero case must stay apart
    // because of the division by param.
    if (timemode(mode)) {
        // An interval of 0 has no samples per hour; the interval alone is shown.
        if (param == 0)
            row("|Probenintervall|", "00:00 hh:mm");
        else
            row("|Probenintervall|", strprintf("%02d:%02d hh:mm - %d |Proben/h|", param / 60, param % 60, 60 / param));
    } else if (mode == 2) {
        // The quantity is spread over two registers, the high one counting 256 each: low 44 and
        // high 1 give 300.
        const unsigned quantity = static_cast<unsigned>(reg(pr_quantitylow) + 256 * reg(pr_quantityhigh));
        // Unit codes 1 and 3 both show cubic metres and 2 shows litres; for any other code the
        // number stands without a unit.
        const char* unitname = (volumeunit == 1 || volumeunit == 3) ? "m³" : volumeunit == 2 ? "l" : "";
        row("|Probe nach|", strprintf("%u %s", quantity, unitname));
    } else if (mode == 3) {
        row("|Probenintervall|", strprintf("|Impulsteiler|: %d", param));
        if (reg(pr_rwamode)) row("|RWA-Modus|", strprintf("|Impulsteiler|: %d", reg(pr_rwamode)));
    } else if (mode == 5) {
        row("|Probenintervall|", strprintf("%d |Proben/h bei 20mA|", param));
    } else if (mode == 6) {
        row("|Probenintervall|", strprintf("|Impulsteiler|: %d", param));
    }
    if (variant == intervalvariant) row("|RWA-Intervall|", strprintf("|Impulsteiler %d|", reg(pr_rwainterval)));
    const int fillmode = reg(pr_fillmode);
    // The fill value is minutes in mode 1 and samples per bottle in mode 2. Any other mode leaves
    // the value empty but keeps the row.
    row("|Füllmodus|", fillmode == 1   ? strprintf("|Zeit| - |Fülldauer| %d min", reg(pr_fillvalue))
                       : fillmode == 2 ? strprintf("%d |Proben/Flasche|", reg(pr_fillvalue))
                                       : std::string());
    const int bottles = reg(pr_bottles);
    // A zero register means no limit was set, so the range runs from bottle 1 to the bottle count:
    // 24 bottles with both registers zero show "24 (1-24)".
    const int first = reg(pr_firstbottle) ? reg(pr_firstbottle) : 1;
    const int last = reg(pr_lastbottle) ? reg(pr_lastbottle) : bottles;
    row("|Flaschen|", strprintf("%d (%d-%d)", bottles, first, last));
    if (reg(pr_chained)) row("|Programmverkettung|", strprintf("|verkettet mit Programm| %d", reg(pr_chained)));
    if (reg(pr_endset) && form != settingsform::loghtml) row("|Programmende|", datetime(pr_endday));
    if (reg(pr_qtauto)) {
        row("|Qt - Automatik|", "|aktiv|");
        // Each limit has its own row and is left out when zero; neither appears while the
        // automatic is off.
        if (reg(pr_qtmin)) row("|Qt - min. Zeit|", strprintf("%d min", reg(pr_qtmin)));
        if (reg(pr_qtmax)) row("|Qt - max. Zeit|", strprintf("%d min", reg(pr_qtmax)));
    }
    // The maximum is shown only outside the time modes. An overflow mode other than 1 or 2 leaves
    // the text at the maximum alone.
    if (reg(pr_overflowmax) && !timemode(mode)) {
        std::string v = strprintf("max. %d |Proben/Flasche| ", reg(pr_overflowmax));
        if (reg(pr_overflowmode) == 1) v += "|Modus: verwerfen|";
        if (reg(pr_overflowmode) == 2) v += "|Modus: Flasche weiterschalten|";
        row("|Überfüllsicherung|", v);
    }
    if (reg(pr_composite)) row("|Mischprobe|", strprintf("|alle| %d |Proben|", reg(pr_compositeevery)));
    if (reg(pr_pause)) row("|Programmpause|", strprintf("%d min", reg(pr_pause)));
    // Both 0 and 1 are passed over, so the row appears from 2 upwards.
    if (reg(pr_serial) > 1) row("|Serienproben|", strprintf("%d", reg(pr_serial)));
    if (reg(pr_combined))
        row("|Kombi-Ereignis|",
            strprintf("|Intervall| %d min |Fülldauer| %d min", reg(pr_combinedinterval), reg(pr_combinedfill)));
    return out;
}

std::string settingstablehtml(const std::vector<settingsrow>& rows, settingsform form) {
    std::string out = "<table border=\"0\" style=\"display:block;font-size:12px;\">";
    if (form == settingsform::loghtml) out += "\n";
    for (const settingsrow& r : rows) {
        // Every row has the same four cells: indent, label, gap and value. The heading branch for
        // the log closes its cells to the same count, so the columns stay in line.
        out += "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td><td>";
        if (r.heading && form == settingsform::loghtml) {
            out += "<b>" + r.label + "</b></td><td>&nbsp;</td><td>&nbsp;";
        } else {
            // In the other forms, headings take the path of normal rows: they get a colon and an
            // empty value cell.
            out += r.heading ? "<b>" + r.label + "</b>" : r.label;
            out += ":</td><td>&nbsp;</td><td>";
            out += r.value;
        }
        out += "</td></tr>";
        // A "<br>" between rows would be moved out of the table by the browser, leaving a gap
        // above it: rows end with a line feed only.
        if (form == settingsform::loghtml) out += "\n";
    }
    out += "</table>";
    if (form == settingsform::loghtml) out += "\n";
    return out;
}

std::string programdescription(const devicerecord& dev, int p) {
    // Programs count from 1. The test has to precede programbase(), which would give a place
    // outside the program block for other numbers.
    if (p < 1 || p > programcount) return {};
    // A view into the device's registers, not a copy; it is used up before the function returns.
    const std::span<const uint16_t> words(dev.regs.data() + programbase(p), programregisters);
    return settingstablehtml(programsettings(words, dev.variant(), dev.flowunit(), settingsform::description),
                             settingsform::description);
}

bool programactive(const devicerecord& dev, int p) {
    if (p < 1 || p > programcount) return false;
    return dev.regs[programbase(p) + programactiveoffset] != 0;
}

void loadprogramregisters(std::vector<uint16_t>& regs, std::span<const uint16_t> program) {
    // Surplus words are ignored, and a shorter source leaves the remaining registers as they were.
    // The target is not resized, so regs must already reach past the program data block.
    const size_t n = std::min<size_t>(program.size(), programdataregisters);
    std::copy_n(program.begin(), n, regs.begin() + regprogramdata);
    // This has to follow the copy, which brings along the source's own activity registers.
    for (int p = 1; p <= programcount; ++p) regs[programbase(p) + programactiveoffset] = 0;
}

std::vector<uint8_t> programimage(const devicerecord& dev) {
    // Zero filling settles the gap between header and registers as well as the tail: the registers
    // end at 200 + 2 * 1350 = 2900 of 4000 bytes.
    std::vector<uint8_t> image(programimagebytes, 0);
    // sizeof counts the terminating zero, so 20 bytes are copied for a text of 19 characters.
    std::memcpy(image.data(), programimageheader, sizeof programimageheader);
    for (int i = 0; i < programdataregisters; ++i) {
        const uint16_t v = dev.regs[regprogramdata + i];
        // Low byte first: 0x1234 in register i puts 0x34 at 200 + 2 * i and 0x12 right after it.
        image[programimageregsoffset + 2 * i] = static_cast<uint8_t>(v & 0xFF);
        image[programimageregsoffset + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return image;
}

std::optional<std::vector<uint16_t>> programimageregisters(std::span<const uint8_t> image) {
    // Room for the header and every register is needed; the zero tail may be missing.
    if (image.size() < programimageregsoffset + 2 * programdataregisters || image.size() > programimagebytes)
        return std::nullopt;
    // The terminating zero is compared too, so a longer text with the same beginning is refused.
    // The size test above keeps the comparison within the image.
    if (std::memcmp(image.data(), programimageheader, sizeof programimageheader) != 0) return std::nullopt;
    std::vector<uint16_t> regs(programdataregisters);
    for (int i = 0; i < programdataregisters; ++i)
        regs[i] = static_cast<uint16_t>(image[programimageregsoffset + 2 * i] |
                                        (image[programimageregsoffset + 2 * i + 1] << 8));
    return regs;
}

}  // namespace velt

namespace velt {

std::string programfilename(const std::string& serial, const std::string& name) {
    // The ending is added after safename(), which therefore cannot change it.
    return safename("progdata_" + serial + "_" + name, false) + ".qvprg";
}

std::vector<uint8_t> packprogramfile(const devicerecord& dev) {
    // An empty vector stands for a failed compression, so callers have to test for it before they
    // write a file.
    const auto packed = zcodec{}.compress(programimage(dev), true);
    return packed ? *packed : std::vector<uint8_t>();
}

std::optional<std::vector<uint16_t>> unpackprogramfile(std::span<const uint8_t> file) {
    // Bounded: a file that unpacks to more than one image is refused, not expanded.
    const auto image = zcodec{}.decode(file, programimagebytes);
    if (!image) return std::nullopt;
    // Contents that unpack well must still pass the size and header tests.
    return programimageregisters(*image);
}

}  // namespace velt
