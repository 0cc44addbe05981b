/*
 * Holds the object tree of a page and changes it by name. A setter usually touches every object
 * found under the name: it stores the new value in a field and queues a command for the browser,
 * in several cases only once the object is rendered. Getters read the first match instead.
 * setcontent() is what adds objects, and the sent flag decides whether it also queues their
 * creation.
 */
#include "webui/webpage.h"

#include <cstdlib>

#include "codecs/image.h"
#include "foundation/log.h"
#include "foundation/textlines.h"
#include "webui/webpictures.h"

namespace velt {
namespace {

const logmodule log_{"webo"};

// Goes depth first in child order and does not look inside a match, so an object nested in another
// of the same name is not found.
void collect(webobject& o, std::string_view name, std::vector<webobject*>& out) {
    for (auto& c : o.children) {
        if (!c) continue;
        if (c->name == name) out.push_back(c.get());
        else collect(*c, name, out);
    }
}

// Parents come before their children, and the starting object is included.
void collectall(webobject& o, std::vector<webobject*>& out) {
    out.push_back(&o);
    for (auto& c : o.children)
        if (c) collectall(*c, out);
}

// The n-th non-empty line of a list's entries.
std::string nthentry(std::string_view entries, int n) {
    // Counts non-empty lines only: with the lines a, empty, b, an n of 1 gives b. An n past the
    // end gives an empty string.
    int i = 0;
    for (std::string_view e : textlines(entries))
        if (!e.empty() && i++ == n) return std::string(e);
    return {};
}

}  // namespace

webpage::webpage() { reset(); }
webpage::~webpage() = default;

// Replaces the whole tree, so pointers from find(), first() or all() are dead afterwards. The
// constructor calls it too, which is why the other methods use body without a null check.
void webpage::reset() {
    body = std::make_unique<webobject>();
    body->name = "body";
    body->id = "div_body";
    body->type = wotext;
    output.clear();
    sent = false;
    download.clear();
    pendinguploadreply.clear();
    cachedimages.clear();
}

std::vector<webobject*> webpage::find(std::string_view name) {
    // Objects store their names cut, so the search has to cut its name likewise.
    name = storedname(name);
    std::vector<webobject*> out;
    if (body->name == name) out.push_back(body.get());
    else collect(*body, name, out);
    return out;
}

webobject* webpage::first(std::string_view name) {
    auto v = find(name);
    return v.empty() ? nullptr : v.front();
}

std::vector<webobject*> webpage::all() {
    std::vector<webobject*> out;
    collectall(*body, out);
    return out;
}

// The field that takes the text depends on the type, and types not listed are skipped. A text
// object not rendered yet only stores it, while the other three queue their command regardless.
void webpage::settext(std::string_view name, std::string_view text) {
    for (webobject* o : find(name)) {
        switch (o->type) {
        case wotext:
            o->settext("html", text);
            if (o->rendered) o->queue(cmdcontent);
            break;
        case wolineinput:
            o->settext("value", text);
            o->queue(cmdinputvalue);
            break;
        case woimage:
            o->settext("image", text);
            o->queue(cmdimage);
            break;
        case woiframe:
            o->settext("src", text);
            o->queue(cmdiframesrc);
            break;
        default: break;
        }
    }
}

// Sets the value on each match of a type that has one, then switches off the rest of a radio
// group.
void webpage::setvalue(std::string_view name, int n) {
    for (webobject* o : find(name)) {
        switch (o->type) {
        case wolineinput:
            o->settext("value", std::to_string(n));
            o->queue(cmdinputvalue);
            break;
        case wocheckbox:
        case woradio:
            o->setint("value", n);
            o->queue(cmdcheck);
            break;
        case woslider:
            o->setint("value", n);
            if (o->rendered) o->queue(cmdknob);
            break;
        case wocolordialog:
            o->setint("value", n);
            // The colour is kept twice, as field and as member, and both have to change together.
            o->colour = uint32_t(n);
            if (o->rendered) {
                o->queue(cmdcolorpicture);
                o->queue(cmdcolorhex);
            }
            break;
        default: break;
        }
    }
    // The other buttons of a radio group go off.
    for (webobject* o : all()) {
        // This runs whatever n is: setting one button to 0 leaves its group with none on. Objects
        // of the same name keep the value just set.
        if (o->type != woradio || o->name == name) continue;
        std::string_view group = radiogroup(o->name);
        // Setting "color_red" clears "color_blue", whose group "color" begins the given name.
        if (name.substr(0, group.size()) == group) {
            o->setint("value", 0);
            o->queue(cmdcheck);
        }
    }
}

// A line input keeps its value as text, so it goes through atoi() and a text that is no number
// reads as 0, just like a missing object.
int webpage::getvalue(std::string_view name) {
    webobject* o = first(name);
    if (!o) return 0;
    if (o->type == wolineinput) return std::atoi(o->gettext("value").c_str());
    return o->getint("value");
}

bool webpage::gettext(std::string_view name, std::string& out, size_t limit) {
    out.clear();
    webobject* o = first(name);
    if (!o) return false;
    out = o->gettext(o->type == wotext ? "html" : "value", limit);
    // False covers an empty text as well as a missing object; exists() tells them apart.
    return !out.empty();
}

void webpage::show(std::string_view name) {
    for (webobject* o : find(name)) {
        o->queue(cmdshow);
        o->hidden = false;
    }
}

void webpage::hide(std::string_view name) {
    for (webobject* o : find(name)) {
        o->queue(cmdhide);
        o->hidden = true;
    }
}

void webpage::enable(std::string_view name) {
    for (webobject* o : find(name)) o->queue(cmdenable);
}

void webpage::setentries(std::string_view name, std::string_view text) {
    for (webobject* o : find(name)) {
        if (o->type != wolistbox) continue;
        o->settext("entries", text);
        if (o->rendered) o->queue(cmdentries);
    }
}

// Queues nothing, so the browser keeps its list until setentries() or refreshentries() is called.
// The index field stays as it was.
void webpage::clearentries(std::string_view name) {
    for (webobject* o : find(name)) {
        if (o->type != wolistbox) continue;
        o->remove("entries");
        o->remove("selected");
    }
}

void webpage::refreshentries(std::string_view name) {
    for (webobject* o : find(name))
        if (o->type == wolistbox && o->rendered) o->queue(cmdentries);
}

void webpage::setindex(std::string_view name, int n) {
    for (webobject* o : find(name)) {
        if (o->type != wolistbox) continue;
        // The index is not checked against the entries; getselection() copes with one past the
        // end.
        o->setint("index", n);
        if (o->rendered) o->queue(cmdindex);
    }
}

// Returns -1 without an object or an index. An index past the last entry is still returned, with
// out left empty.
int webpage::getselection(std::string_view name, std::string& out) {
    out.clear();
    webobject* o = first(name);
    if (!o) return -1;
    int index = o->getint("index", -1);
    if (index >= 0) out = nthentry(o->gettext("entries"), index);
    return index;
}

// The result is a view of the request's bytes and is good only as long as they are. Backslashes in
// the file name become slashes, so "C:\a.txt" reads "C:/a.txt".
std::string_view webpage::getupload(std::string_view name, std::string& filename) {
    filename.clear();
    webobject* o = first(name);
    if (!o) return {};
    filename = o->gettext("value");
    for (char& c : filename)
        if (c == '\\') c = '/';
    return o->upload;
}

void webpage::setpicturefile(std::string_view name, std::string_view file) {
    for (webobject* o : find(name)) {
        o->settext("image", file);
        // The member is cut to its width, while the field keeps the whole name.
        o->picturefile = std::string(file.substr(0, picturefilewidth));
        o->queue(o->type == woshape ? cmdshapepicture : cmdpicturefile);
    }
}

void webpage::setpicture(std::string_view name, std::span<const uint32_t> pixels, int width, int height) {
    std::vector<webobject*> targets = find(name);
    // Leaves early so that no picture is encoded for nobody; with several targets it is encoded
    // once and copied to each.
    if (targets.empty()) return;
    std::string png = encodepicture(pixels, width, height);
    for (webobject* o : targets) {
        // An empty string marks a free slot: with slots {png, empty} the picture goes into slot 1,
        // with {png, png} a slot 2 is added. The command carries the slot number, so slots must
        // not shift while it is pending.
        size_t slot = o->rasters.size();
        for (size_t i = 0; i < o->rasters.size(); ++i)
            if (o->rasters[i].empty()) {
                slot = i;
                break;
            }
        if (slot == o->rasters.size()) o->rasters.emplace_back();
        o->rasters[slot] = png;
        o->queue(cmdraster, int(slot));
    }
}

void webpage::setcontent(std::string_view name, std::string_view parent, std::string_view field,
                         std::string_view text, int type) {
    // An unknown parent is logged and the content dropped, so parents have to be made first.
    webobject* p = parent == "body" ? body.get() : first(parent);
    if (!p) {
        std::string s(parent);
        log_("error: could not get object parent: %s", s.c_str());
        return;
    }
    // Only direct children of the parent count: a same-named object elsewhere in the tree is left
    // alone and a new one is made here.
    webobject* o = p->child(name);
    if (!o) {
        auto made = std::make_unique<webobject>();
        made->setname(name);
        made->parentid = p->id;
        // Built from the stored name, hence after setname(); a text object "menu" gets the id
        // "div_menu".
        made->setid(std::string(idprefix(type)) + "_" + made->name);
        o = made.get();
        p->children.push_back(std::move(made));
    }
    o->type = type;
    o->settext(field, text);
    o->loaded = true;
    // Until the page has been sent it is enough to store the content; commands are queued only for
    // changes after that.
    if (!sent) return;
    if (type == wotext) {
        // An object that was already there may have an id from another type, so it is set again.
        o->setid("div_" + o->name);
        // An element the browser already has is filled again, not created twice.
        if (!o->rendered) o->queue(cmdcreate);
        o->queue(cmdcontent);
        // From here on settext() queues its changes to this object too.
        o->rendered = true;
    } else if (type == wobutton) {
        o->setid("button_" + o->name);
    }
}

void webpage::setpicture(std::string_view name, const image& picture) {
    setpicture(name, picture.pixels, picture.width, picture.height);
}

bool webpage::exists(std::string_view name) { return first(name) != nullptr; }

void webpage::setdownload(std::string_view file) { download = std::string(file); }

// Keeps each name once, in order of arrival; when the list is full, further names are dropped
// without a message.
void webpage::cacheimage(std::string_view name) {
    for (const std::string& n : cachedimages)
        if (n == name) return;
    if (cachedimages.size() < maxcachedimages) cachedimages.emplace_back(name);
}

}  // namespace velt
