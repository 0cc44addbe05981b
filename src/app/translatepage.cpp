// The translation page: edit the translations of a language and store them.
#include "app/pages.h"

#include "app/pagedispatch.h"
#include "webui/webpage.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

// Replaces the whole content of the page with what translations() builds for its current state.
void rebuild(pageevent& e) { e.page.settext("translationpage", translations().translationpagecontent()); }

}  // namespace

void registertranslatepage(pagetable& t) {
    t.add(pageroute::created, "translationpage", rebuild);
    t.addprefix(pageroute::changed, "translatelanguage_", [](pageevent& e) {
        // Zero means this language's control was switched off, so the edit language stays.
        if (!e.page.getvalue(e.name())) return;
        // What follows the prefix names the language: "translatelanguage_en" gives "en".
        translations().seteditlanguage(e.name().substr(std::string_view("translatelanguage_").size()));
        rebuild(e);
    });
    t.add(pageroute::pressed, "translateok", [](pageevent& e) {
        // Applied before rebuilding, so the page shows the result.
        translations().applytranslationpage(e.session);
        rebuild(e);
    });
}

}  // namespace velt
