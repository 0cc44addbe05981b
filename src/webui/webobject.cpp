/*
 * Keeps an object's named fields, its queued browser commands and its name and id. Fields sit in a
 * small vector searched in order; the setters add a missing field through addfield(), while the
 * getters fall back to a default. Names are cut to the same width when stored and when looked up,
 * so an overlong name still matches.
 */
#include "webui/webobject.h"

#include "foundation/log.h"

namespace velt {
namespace {
const logmodule log_{"webo"};
}

webobject::webobject() = default;
webobject::~webobject() = default;

webfield* webobject::findfield(std::string_view n) {
    for (webfield& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const webfield* webobject::field(std::string_view n) const {
    for (const webfield& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// The pointer holds only until a field is added or removed, as the vector may move its elements. A
// name of 31 characters or more is refused with null, which the setters pass on as false.
webfield* webobject::addfield(std::string_view n) {
    if (webfield* f = findfield(n)) return f;
    if (n.size() > webfieldnamewidth) {
        std::string s(n);
        log_("ERROR webobject fieldname %s", s.c_str());
        return nullptr;
    }
    fields.push_back(webfield{std::string(n), {}, 0});
    return &fields.back();
}

bool webobject::settext(std::string_view n, std::string_view text) {
    webfield* f = addfield(n);
    if (!f) return false;
    if (f->text != text) f->text.assign(text);
    return true;
}

bool webobject::setint(std::string_view n, int value) {
    webfield* f = addfield(n);
    if (!f) return false;
    f->value = value;
    return true;
}

int webobject::getint(std::string_view n, int fallback) const {
    const webfield* f = field(n);
    // The fallback is for an absent field only; one made by settext() has the value 0 and returns
    // that.
    return f ? f->value : fallback;
}

std::string webobject::gettext(std::string_view n, size_t limit) const {
    const webfield* f = field(n);
    if (!f) return {};
    return f->text.substr(0, limit);
}

bool webobject::has(std::string_view n) const { return field(n) != nullptr; }

void webobject::remove(std::string_view n) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == n) {
            fields.erase(fields.begin() + long(i));
            return;
        }
}

void webobject::queue(int command, int argument) {
    // A full queue stays at 40: the newest command overwrites the last one and the 39 before it
    // are kept.
    if (commands.size() >= maxwebcommands) {
        log_("error too many commands %s", id.c_str());
        commands.back() = {command, argument};
        return;
    }
    commands.emplace_back(command, argument);
}

void webobject::setname(std::string_view n) {
    if (n.size() > webobjectnamewidth) {
        std::string s(n);
        log_("FATAL: webobject name %s", s.c_str());
        // Cut to the width storedname() uses, or child() would miss the object.
        n = n.substr(0, webobjectnamewidth);
    }
    name.assign(n);
}

void webobject::setid(std::string_view i) {
    if (i.size() > webobjectnamewidth) {
        std::string s(i);
        log_("FATAL: webobject id %s", s.c_str());
        i = i.substr(0, webobjectnamewidth);
    }
    id.assign(i);
}

// Looks at direct children only; webpage::find() searches the whole tree.
webobject* webobject::child(std::string_view childname) {
    childname = storedname(childname);
    for (auto& c : children)
        if (c && c->name == childname) return c.get();
    return nullptr;
}

std::string_view idprefix(int type) {
    switch (type) {
    case wotext: return "div";
    case wobutton: return "button";
    case wolineinput: return "lineinput";
    case wocheckbox: return "checkbox";
    case woradio: return "radio";
    case wolistbox: return "listbox";
    case woimage: return "image";
    case wospan: return "span";
    case wofolder: return "folder";
    case woslider: return "slider";
    case wocolordialog: return "colordialog";
    case woiframe: return "iframe";
    case wofileupload: return "fileupload";
    case woshape: return "shape";
    case woprogressbar: return "progressbar";
    case wovprogressbar: return "vprogressbar";
    case wohline: return "hline";
    case woimagebutton: return "imgbutton";
    // An unknown type gets no prefix, so setcontent() would build an id such as "_name".
    default: return "";
    }
}

// "color_red" gives "color" and "a_b_c" gives "a_b"; a name without "_" is its own group.
std::string_view radiogroup(std::string_view n) {
    size_t us = n.rfind('_');
    return us == std::string_view::npos ? n : n.substr(0, us);
}

}  // namespace velt
