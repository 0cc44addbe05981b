/*
 * Collects the rows of every page in one table and, from a start-up hook, connects that table to
 * the web server's events.
 */
#include "app/pages.h"

#include "app/homepage.h"
#include "app/pagedispatch.h"
#include "foundation/startup.h"
#include "webui/webevents.h"
#include "webui/webtranslate.h"

namespace velt {

void registerpages(pagetable& t) {
    registerframe(t);
    registerhomepage(t);
    registertranslatepage(t);
    registermemorypage(t);
    registerprogrampage(t);
    registerfirmwarepage(t);
    registertcpsettingspage(t);
    registeremailsettingspage(t);
    registeruserpasspage(t);
    registertoolspages(t);
    registerpanelpage(t);
    registerfleetpage(t);
}

void installpages() {
    startup::addhook(startup::stage::handlers, "pages", [] {
        // Emptied first, so that running the hook again cannot double the after-timer and
        // second-request handlers, which all run.
        pages().clear();
        registerpages(pages());
        setwebeventhandler(handlewebevent);
        // Sessions whose first request names no language start in English.
        translations().setdefaultlanguage("en");
        return true;
    });
}

}  // namespace velt
