/*
 * Runs the folder chooser: it fills the two list boxes and turns clicks on its internal objects
 * into a new current folder. folderevent finds the folder object whose name is part of the event
 * text, works out the path for the up button, a place or a sub-folder, and hands it to changeto,
 * which keeps the value, the shown path and the sub-folder list in step.
 */
#include "webui/webfolder.h"

#include <cstdlib>

#include "webui/webenv.h"
#include "webui/webevents.h"
#include "webui/webobject.h"
#include "webui/webpage.h"
#include "foundation/text.h"

namespace velt {

namespace {

void changeto(webpage& page, webobject& folder, const std::string& path) {
    const std::string& n = folder.name;
    folder.settext("value", path);
    page.settext("internalused_" + n + "_current", path);
    page.setentries("internalused_" + n + "_dirs", directoryentries(path));
    // The old index belonged to the previous folder's entries, so the new list starts with nothing
    // selected.
    page.setindex("internalused_" + n + "_dirs", -1);
    // Only marks the change on the object; the application's handler is not called from here.
    folder.event = evchanged;
}

}  // namespace

std::string defaultfolder() { return webprofiledir(); }

std::string directoryentries(const std::string& folder) {
    std::string out;
    for (std::string name : webdirectories(folder)) {
        // Undone in folderevent before the name becomes part of a path; the two replacements must
        // match.
        str_replace(name, "$", "&#36;");
        if (!out.empty()) out += "\n";
        out += name;
    }
    return out;
}

std::string placeentries() {
    std::string out;
    for (const webplace& p : webplaces()) {
        // A place labelled with its own path is shown once, as "/"; a drive reads "|Laufwerk| usb
        // (/media/usb)".
        std::string line = p.label == p.path ? p.path : p.label + " (" + p.path + ")";
        str_replace(line, "$", "&#36;");
        if (!out.empty()) out += "\n";
        out += line;
    }
    return out;
}

bool folderevent(webpage& page, std::string_view w) {
    constexpr std::string_view up = "btn_internalused_", list = "lb_internalused_";
    for (webobject* o : page.all()) {
        if (o->type != wofolder) continue;
        const std::string& n = o->name;
        if (w == std::string(up) + n + "_up") {
            std::string v = o->gettext("value");
            size_t slash = v.rfind('/');
            v = slash == std::string::npos ? std::string() : v.substr(0, slash);
            // "/home/docs" goes up to "/home"; from there the cut leaves nothing, which means the
            // root. A bare drive such as "C:" also ends at "/".
            if (v.empty() || (v.size() == 2 && v[1] == ':')) v = "/";
            changeto(page, *o, v);
            return true;
        }
        const std::string places = std::string(list) + n + "_places:";
        if (w.substr(0, places.size()) == places) {
            const int index = std::atoi(std::string(w.substr(places.size())).c_str());
            const std::vector<webplace> all = webplaces();
            // The index counts in webplaces order, the same that placeentries lists; one outside
            // the list leaves the folder unchanged.
            if (index >= 0 && size_t(index) < all.size()) changeto(page, *o, all[size_t(index)].path);
            page.setindex("internalused_" + n + "_places", -1);
            return true;
        }
        std::string lb = std::string(list) + n + "_dirs:";
        if (w.substr(0, lb.size()) == lb) {
            int index = std::atoi(std::string(w.substr(lb.size())).c_str());
            std::string chosen;
            if (webobject* l = page.first("internalused_" + n + "_dirs")) {
                l->setint("index", index);
                // The event carries only an index, so the name is read back from the list box's
                // own entries.
                page.getselection(l->name, chosen);
            }
            str_replace(chosen, "&#36;", "$");
            // With no entry selected the event still counts as handled, but the folder stays.
            if (chosen.empty()) return true;
            std::string cur = o->gettext("value");
            // At the root a further slash would give "//name".
            std::string path = cur == "/" ? "/" + chosen : cur + "/" + chosen;
            changeto(page, *o, path);
            return true;
        }
    }
    return false;
}

}  // namespace velt
