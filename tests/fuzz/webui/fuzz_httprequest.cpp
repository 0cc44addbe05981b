// Request parser fuzzing: whatever arrives, the parser stays within its bounds, finds the end
// of the head the same way however the bytes were split, trusts only loopback requests, and
// the 404 page of any path holds no markup.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webui/httpreply.h"
#include "webui/httprequest.h"
#include "../fuzzcheck.h"

using namespace velt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(data), size);

    size_t whole = findheadend(raw);
    size_t step = size % 13 + 1, found = std::string_view::npos, scanned = 0;
    for (size_t n = step; found == std::string_view::npos && scanned < size; n += step) {
        std::string_view part = raw.substr(0, std::min(n, size));
        found = findheadend(part, scanned);
        scanned = part.size();
    }
    check(found == whole);

    httprequest r = parserequest(raw, "127.0.0.2");
    check(!r.local);
    check(!(r.complete && r.status != 0));
    check(r.path.size() <= requestpathwidth && r.language.size() <= requestlanguagewidth);
    check(r.args.size() <= maxrequestargs);
    if (r.complete && r.method == httppost) check(r.body.size() <= r.contentlength);
    if (r.headcomplete) check(r.headbytes == whole);

    httprequest l = parserequest(raw, "127.0.0.1");
    check(!l.local || loopbackhost(l.hostheader));

    if (r.complete) {
        std::string page = replybytes(notfoundreply(r.path));
        std::string_view body = std::string_view(page).substr(page.find("\r\n\r\n") + 4);
        check(body.find('<') == std::string_view::npos);
        check(body.find('\n', 2) == body.size() - 1);
    }
    return 0;
}
