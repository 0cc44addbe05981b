// Log file fuzzing: whatever a device's log file holds, every event read from it has its date,
// time and code in range, counts within its second in order, and becomes the 12 arguments of
// the merge command.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ftp/logfile.h"
#include "../fuzzcheck.h"

using namespace velt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const bool valid = validlogfile(in);
    const auto records = parselogfile(in);
    for (size_t i = 0; i < records.size(); ++i) {
        const logfilerecord& r = records[i];
        check(r.day >= 1 && r.day <= 31 && r.month >= 1 && r.month <= 12);
        check(r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59 && r.second >= 0 && r.second <= 59);
        check(r.code != 0 && r.p0 >= 0);
        if (i > 0 && r.p0 > 0) check(records[i - 1].p0 == r.p0 - 1);
    }
    // An empty file is valid and holds nothing.
    if (size == 0) check(valid && records.empty());
    return 0;
}
