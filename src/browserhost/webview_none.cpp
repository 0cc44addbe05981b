// Built without WebKitGTK: there is no window, and the browser thread falls back to the
// desktop's default browser.
#include "browserhost/webview.h"
#include "foundation/log.h"

namespace velt::browserhost {

namespace {
const logmodule log_ {"bwin"};
}

bool openwindow(const std::string&, const std::string&) {
    log_("built without a web view");
    return false;
}

bool runwindow() { return false; }

}  // namespace velt::browserhost
