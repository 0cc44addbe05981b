/*
 * Holds the settings tree and the path of its file in one static store, whose mutex each public
 * call takes for its whole run. Loading parses the file into the tree, reads return copies, and
 * setters change the tree and, unless told to wait, write the whole of it to disk before the lock
 * is released. The mutex is not recursive, so helpers that run under it must not call the public
 * functions.
 */
#include "foundation/settings.h"

#include <mutex>

#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace velt::settings {

namespace {

const logmodule log_ {"xml "};

struct store {
    std::mutex m;  // guards everything below
    xmlnode root;
    std::string path;
};

store& st() {
    static store s;
    return s;
}

std::string defaultpath() { return appdatadir() + "/settings.xml"; }

// The root element is named after the file: no folder, no extension.
std::string rootnameof(const std::string& path) {
    // "/data/settings.xml" gives "settings"; a name that is only an extension, such as ".xml",
    // becomes empty and falls back to "settings".
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name.empty() ? std::string("settings") : name;
}

// Under the store's lock.
bool savelocked(store& s, const std::string& path) {
    // Settings hold passwords (mail, server login): owner only.
    if (!saveprivatefile(path, xmlwrite(s.root, rootnameof(path)))) {
        log_("could not save %s", path.c_str());
        return false;
    }
    return true;
}

bool savelocked(store& s) { return savelocked(s, s.path.empty() ? defaultpath() : s.path); }

}  // namespace

bool load(const std::string& path) {
    store& s = st();
    std::lock_guard g(s.m);
    std::string p = path.empty() ? defaultpath() : path;
    // Kept even when the file cannot be opened, so later saves still go to this path.
    s.path = p;
    std::string text;
    if (!loadfile_tomem(p, text)) {
        log_("could not open %s", p.c_str());
        return false;
    }
    // The settings hold passwords: a file made by hand (or by an older version) with wider
    // rights becomes the owner's only.
    if (!platform::makeowneronly(p)) log_("could not make %s private", p.c_str());
    xmlparse(s.root, text);
    return true;
}

bool saveas(const std::string& path) {
    store& s = st();
    std::lock_guard g(s.m);
    // s.path stays as it is, so later calls of save() still write to the loaded file.
    return savelocked(s, path);
}

bool save() {
    store& s = st();
    std::lock_guard g(s.m);
    return savelocked(s);
}

std::optional<std::string> gettext(std::string_view path, size_t maxlen) {
    store& s = st();
    std::lock_guard g(s.m);
    std::string out;
    if (!xmlgettext(s.root, path, out, maxlen)) return std::nullopt;
    return out;
}

std::optional<int32_t> getnumber(std::string_view path) {
    store& s = st();
    std::lock_guard g(s.m);
    return xmlgetnumber(s.root, path);
}

bool settext(std::string_view path, std::string_view value, bool savenow) {
    store& s = st();
    std::lock_guard g(s.m);
    xmlsettext(s.root, path, value);
    // With savenow false the result is true though nothing was written. After a failed save the
    // new value stays in the tree.
    return !savenow || savelocked(s);
}

bool setnumber(std::string_view path, int32_t value, bool savenow) {
    store& s = st();
    std::lock_guard g(s.m);
    xmlsetnumber(s.root, path, value);
    return !savenow || savelocked(s);
}

void reset() {
    store& s = st();
    std::lock_guard g(s.m);
    s.root.clear();
    s.path.clear();
}

}  // namespace velt::settings
