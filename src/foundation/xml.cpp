/*
 * Turns settings text into a tree of xmlnode and back, and reads or changes values in that tree by
 * dotted path. Parsing goes top down: findelement() marks an element's content range, parselevel()
 * stores it or descends into it, and takevalue() decides between number and text. Tags and
 * contents are views into the caller's text until they are copied into a node. Writing walks the
 * same tree recursively and prefers a number's kept digits over its value.
 */
#include "foundation/xml.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/text.h"

namespace velt {

namespace {

const logmodule log_ {"xml "};

constexpr int maxelementsperlevel = 100000;
constexpr size_t numberdigits = 9;  // fewer digits than this make a number

// Offsets count from the start of the whole text, not of the enclosing element. For "<a>12</a>" at
// position 0, contentstart is 3 and contentend is 5, so the content is the two characters between
// them.
struct element {
    std::string_view tag;
    size_t contentstart = 0;
    size_t contentend = 0;  // position of the "<" of the closing tag
};

// Finds the next element at or after `pos` below `end`; false when there is none.
// `malformed` is set when a start tag was found but its end tag was not.
bool findelement(std::string_view x, size_t pos, size_t end, element& el, bool& malformed) {
    malformed = false;
    for (;;) {
        size_t lt = x.find('<', pos);
        if (lt == std::string_view::npos || lt >= end) return false;
        size_t gt = x.find('>', lt + 1);
        if (gt == std::string_view::npos || gt >= end) return false;
        // A ">" was found after lt, so x[lt + 1] exists.
        if (x[lt + 1] == '?' || x[lt + 1] == '/') {  // declarations and stray end tags
            pos = gt + 1;
            continue;
        }
        el.tag = x.substr(lt + 1, gt - lt - 1);
        el.contentstart = gt + 1;
        // End tags are matched by nesting count alone; names are not compared. In
        // "<a><b>1</b></a>" the tag <b> raises depth to 1, </b> lowers it to 0, and </a>, met at
        // depth 0, ends the element with contentend 11.
        int depth = 0;
        size_t p = gt + 1;
        for (;;) {
            size_t l = x.find('<', p);
            if (l == std::string_view::npos || l >= end) {
                log_("error parsing xml data");
                malformed = true;
                return false;
            }
            size_t g = x.find('>', l + 1);
            if (g == std::string_view::npos || g >= end) {
                log_("error parsing xml data");
                malformed = true;
                return false;
            }
            if (x[l + 1] == '?') {
                p = g + 1;
                continue;
            }
            if (x[l + 1] == '/') {
                if (depth == 0) {
                    el.contentend = l;
                    return true;
                }
                --depth;
            } else {
                ++depth;
            }
            p = g + 1;
        }
    }
}

void takevalue(xmlnode& node, std::string_view raw) {
    std::string v(raw);
    trimwhitespace(v);
    // At most eight digits pass, so the largest number, 99999999, fits int32_t and std::stol
    // cannot overflow. Empty content passes too and counts as 0, while a sign fails the digit test
    // and makes the value text.
    bool digits = v.size() < numberdigits;
    for (char c : v)
        if (c < '0' || c > '9') digits = false;
    if (digits) {
        node.kind = xmlnode::number;
        node.value = v.empty() ? 0 : static_cast<int32_t>(std::stol(v));
        // The digits as written: a text setting such as a service password "0815" keeps its
        // leading zero when read as text and when the file is written again.
        node.encoded = v;
    } else {
        // The file holds the encoded form already; normalise plain spaces and brackets.
        std::string decoded = htmldecoded(v);
        node.kind = xmlnode::text;
        node.encoded = htmlencoded(decoded);
    }
}

// Stores the elements found in [start, end) as children of node, recursing for nested ones. It
// stops at the first element that cannot be completed; what was stored before stays.
void parselevel(xmlnode& node, std::string_view x, size_t start, size_t end) {
    size_t pos = start;
    for (int i = 0; i < maxelementsperlevel; ++i) {
        element el;
        bool malformed = false;
        if (!findelement(x, pos, end, el, malformed)) return;
        std::string_view content = x.substr(el.contentstart, el.contentend - el.contentstart);
        if (content.find('<') == std::string_view::npos) {
            // An existing child of the same name is reused, so "<a>1</a><a>2</a>" leaves one child
            // holding 2, and parsing into a filled tree updates it instead of adding duplicates.
            xmlnode* c = node.child(el.tag);
            takevalue(c ? *c : node.addchild(el.tag), content);
        } else {
            xmlnode* c = node.child(el.tag);
            parselevel(c ? *c : node.addchild(el.tag), x, el.contentstart, el.contentend);
        }
        // contentend is the "<" of the end tag, so the search goes on behind that tag's ">".
        size_t gt = x.find('>', el.contentend);
        if (gt == std::string_view::npos) return;
        pos = gt + 1;
    }
}

void writenode(std::string& out, const xmlnode& n, int depth) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    // The flag decides, not the size of children: a node with an empty children array is still
    // written as a start and an end tag, while a leaf without a value is left out.
    if (!n.haschildren) {
        if (n.kind == xmlnode::novalue) return;
        out += indent + "<" + n.name + ">";
        if (n.kind == xmlnode::number)
            out += n.encoded.empty() ? std::to_string(n.value) : n.encoded;
        else
            out += n.encoded;
        out += "</" + n.name + ">\r\n";
        return;
    }
    out += indent + "<" + n.name + ">\r\n";
    if (n.kind == xmlnode::number) out += indent + std::to_string(n.value) + "\r\n";
    for (const auto& c : n.children)
        if (c) writenode(out, *c, depth + 1);
    out += indent + "</" + n.name + ">\r\n";
}

}  // namespace

xmlnode* xmlnode::child(std::string_view childname) const {
    for (const auto& c : children)
        if (c && c->name == childname) return c.get();
    return nullptr;
}

// Does not look for an existing child of that name. Callers check with child() first, because
// child() returns the first match and would hide a second one. The returned reference stays valid
// when more children are added, since the vector holds pointers to the nodes.
xmlnode& xmlnode::addchild(std::string_view childname) {
    haschildren = true;
    children.push_back(std::make_unique<xmlnode>());
    children.back()->name = std::string(childname);
    return *children.back();
}

// Resolves one name per call: "firmware.folder" looks up "firmware" here and passes "folder" on to
// that child.
xmlnode* xmlnode::find(std::string_view path) const {
    size_t dot = path.find('.');
    xmlnode* c = child(path.substr(0, dot));
    if (!c || dot == std::string_view::npos) return c;
    return c->find(path.substr(dot + 1));
}

xmlnode& xmlnode::make(std::string_view path) {
    size_t dot = path.find('.');
    std::string_view head = path.substr(0, dot);
    xmlnode* c = child(head);
    xmlnode& n = c ? *c : addchild(head);
    if (dot == std::string_view::npos) return n;
    return n.make(path.substr(dot + 1));
}

// Emptying the name matters as well: xmlparse() takes the root's name from the text only when the
// node has none.
void xmlnode::clear() {
    name.clear();
    kind = novalue;
    value = 0;
    encoded.clear();
    haschildren = false;
    children.clear();
}

void xmlparse(xmlnode& root, std::string_view x) {
    size_t start = 0, end = x.size();
    // A root that already has a name treats the whole text as its children, without expecting a
    // root element around them.
    if (root.name.empty()) {
        element el;
        bool malformed = false;
        // On malformed input findelement() has already set tag and contentstart, which is why the
        // code below can go on with them.
        if (!findelement(x, 0, x.size(), el, malformed)) {
            if (!malformed) return;
            // A root without its end tag (a cut file): read what follows it.
            el.contentend = x.size();
        }
        root.name = std::string(el.tag);
        std::string_view content = x.substr(el.contentstart, el.contentend - el.contentstart);
        if (content.find('<') == std::string_view::npos) {
            takevalue(root, content);
            return;
        }
        start = el.contentstart;
        end = el.contentend;
    }
    parselevel(root, x, start, end);
}

// Only the children of root are written: its own name and value are ignored, and rootname names
// the outer element.
std::string xmlwrite(const xmlnode& root, std::string_view rootname) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
    out += "<" + std::string(rootname) + ">\r\n";
    for (const auto& c : root.children)
        if (c) writenode(out, *c, 2);
    out += "</" + std::string(rootname) + ">\r\n";
    return out;
}

// out is left unchanged when the result is false.
bool xmlgettext(const xmlnode& root, std::string_view path, std::string& out, size_t maxlen) {
    const xmlnode* n = root.find(path);
    if (!n) return false;
    if (n->kind == xmlnode::number) {
        out = n->encoded.empty() ? std::to_string(n->value) : n->encoded.substr(0, maxlen);
        return true;
    }
    if (n->kind != xmlnode::text) return false;
    // maxlen counts encoded characters, cut before decoding: a "<" uses up four of them as "&lt;".
    out = htmldecoded(std::string_view(n->encoded).substr(0, maxlen));
    return true;
}

std::optional<int32_t> xmlgetnumber(const xmlnode& root, std::string_view path) {
    const xmlnode* n = root.find(path);
    if (!n || n->kind != xmlnode::number) return std::nullopt;
    return n->value;
}

// The node becomes text even if value is all digits, so xmlgetnumber() gives nullopt for it until
// the tree has been written and parsed again.
void xmlsettext(xmlnode& root, std::string_view path, std::string_view value) {
    xmlnode& n = root.make(path);
    n.kind = xmlnode::text;
    n.encoded = value.empty() ? std::string(" ") : htmlencoded(value);
}

void xmlsetnumber(xmlnode& root, std::string_view path, int32_t value) {
    xmlnode& n = root.make(path);
    n.kind = xmlnode::number;
    n.value = value;
    // Digits kept from a file would win over value in xmlgettext() and in writing: without this, a
    // node read as "0815" and set to 7 would still show "0815".
    n.encoded.clear();
}

}  // namespace velt
