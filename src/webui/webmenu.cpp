/*
 * Turns a menu template into entries and level styles, writes them out again as button
 * declarations, and switches pages when an entry is chosen. loadpagestructure() has to run first:
 * it replaces the session's menu, fills the frame and works out the parent indexes that
 * choosemenu() relies on. From then on each entry's active, hidden and pressed flags mirror what
 * was queued for the browser, so a choice sends the pressed state only where it changes. Both
 * functions act on the session's page object, and choosemenu() finishes by raising an application
 * event.
 */
#include "webui/webmenu.h"

#include <cstdio>
#include <cstdlib>

#include "webui/webenv.h"
#include "webui/webevents.h"
#include "webui/webresources.h"
#include "webui/websession.h"
#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

// Without c the whole of s comes back, because find() gives npos; so "memory" cut at ':' is
// "memory", while after() gives an empty view. Both return views into s, which has to outlive
// them.
std::string_view before(std::string_view s, char c) { return s.substr(0, s.find(c)); }
std::string_view after(std::string_view s, char c) {
    size_t p = s.find(c);
    return p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
}

// With level 2, "memory:log,Log,disabled" becomes page "memory:log", label "Log" and a hidden
// entry. Unknown flags are ignored.
void parseentry(webmenu& m, int level, std::string_view value) {
    menuentry e;
    e.level = level;
    // The page, its label, then its flags; a label keeps its spaces.
    const std::vector<std::string_view> fields = splitfields(value, ',', leadingspaces::keep);
    e.page = std::string(fields[0]);
    if (fields.size() > 1) e.label = std::string(fields[1]);
    for (size_t i = 2; i < fields.size(); ++i) {
        const std::string_view f = fields[i];
        // On the first level this flag lasts, since choosemenu() leaves that level's visibility
        // alone; on the deeper levels loadpagestructure() and choosemenu() set hidden themselves.
        if (f == "deactivated" || f == "disabled") e.hidden = true;
        else if (f == "nameistooltip") e.nameistooltip = true;
        else if (startswith(f, "image=")) e.picture = std::string(f.substr(6));
        else if (startswith(f, "imagemp=")) e.pressedpicture = std::string(f.substr(8));
    }
    m.entries.push_back(std::move(e));
}

// An entry's own picture goes before its level's. Levels count from 1 in entries but from 0 in the
// levels array.
void buttonline(const webmenu& m, const menuentry& e, bool firstentry, std::string& out) {
    const menulevelstyle& s = m.levels[e.level - 1];
    // What follows "button_" is the name choosemenu() uses to find the button, so the two must
    // stay alike. A label meant as a tooltip leaves the caption empty and is added further down.
    out += "#button_menu_" + e.page + "," + (e.nameistooltip ? std::string() : e.label) + ",nomouseup=1,style=";
    if (e.hidden) out += "display:none;";
    out += s.style;
    std::string pic = !e.picture.empty() ? e.picture : s.picture;
    std::string mp = !e.pressedpicture.empty() ? e.pressedpicture : s.pressedpicture;
    if (!pic.empty()) out += ",img=" + pic;
    if (!mp.empty()) out += ",img=" + mp;
    if (!s.overpicture.empty()) out += ",img=" + s.overpicture;
    if (s.width) out += ",xs=" + std::to_string(s.width);
    if (s.height) out += ",ys=" + std::to_string(s.height);
    if (e.nameistooltip) out += ",tooltip=" + e.label;
    if (s.hascolours) {
        char buf[64];
        // %06x is a minimum width: a full 32-bit value takes eight digits, so the longest result
        // is 44 characters and the terminator, within the 64.
        std::snprintf(buf, sizeof buf, ",activecolor=%06x,standardcolor=%06x", s.activecolour, s.standardcolour);
        out += buf;
    }
    if (firstentry) out += ",pressed=1";
}

}  // namespace

// Entries are added to those already there, so a reload needs a fresh webmenu. No prefix begins
// another one ("submenu" does not start with "menu"), so a key fits at most one level and their
// order does not matter.
void webmenu::parse(std::string_view text) {
    static constexpr const char* prefixes[3] = {"menu", "submenu", "subsubmenu"};
    for (std::string_view line : textlines(text)) {
        // The cut comes before the trimming, so blanks exposed at the cut go as well.
        if (line.size() > menulinemax) line = line.substr(0, menulinemax);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty() || line[0] != '#') continue;
        std::string_view d = line.substr(1);
        // Has to be tested before the '=' check below, which would drop it.
        if (d == "menuinline") {
            inline_ = true;
            continue;
        }
        // Split at the first '=' only: "menu=a,A,image=x.png" keeps "a,A,image=x.png" as its
        // value, flags included.
        std::string_view key = before(d, '=');
        std::string_view value = after(d, '=');
        if (d.find('=') == std::string_view::npos) continue;
        for (int level = 0; level < 3; ++level) {
            std::string_view pre = prefixes[level];
            if (!startswith(key, pre)) continue;
            std::string_view k = key.substr(pre.size());
            menulevelstyle& s = levels[level];
            // Nothing after the prefix means the line declares an entry; anything else sets a
            // style of the level.
            if (k.empty()) parseentry(*this, level + 1, value);
            else if (k == "img") s.picture = std::string(value);
            else if (k == "imgmp") s.pressedpicture = std::string(value);
            else if (k == "imgmo") s.overpicture = std::string(value);
            else if (k == "style") s.style = std::string(value);
            else if (k == "xs") s.width = std::atoi(std::string(value).c_str());
            else if (k == "ys") s.height = std::atoi(std::string(value).c_str());
            else if (k == "inlinebreak") s.rowbreak = std::atoi(std::string(value).c_str());
            else if (k == "activecolor") {
                std::string v(value);
                // strtoul() stops at the comma: "ff0000,00ff00" gives 0xff0000 here and 0x00ff00
                // below. Without a comma the standard colour is 0.
                s.activecolour = uint32_t(std::strtoul(v.c_str(), nullptr, 16));
                size_t c = v.find(',');
                s.standardcolour = c == std::string::npos ? 0 : uint32_t(std::strtoul(v.c_str() + c + 1, nullptr, 16));
                s.hascolours = true;
            } else continue;
            break;
        }
    }
}

// The plain form has one declaration per line; the inline form has a table for each level that has
// entries.
std::string webmenu::text() const {
    std::string out;
    if (!inline_) {
        for (size_t i = 0; i < entries.size(); ++i) {
            buttonline(*this, entries[i], i == 0, out);
            out += "\r\n";
        }
        return out;
    }
    static constexpr std::string_view table = "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr>";
    for (int level = 1; level <= 3; ++level) {
        bool any = false;
        for (const menuentry& e : entries) any = any || e.level == level;
        if (!any) continue;
        out += table;
        int count = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const menuentry& e = entries[i];
            if (e.level != level) continue;
            ++count;
            // Starts a new table before the rowbreak-th entry: 3 leaves two entries in the first
            // table and puts the rest in the second. A rowbreak of 0 does nothing, as count is at
            // least 1 here.
            if (levels[level - 1].rowbreak == count) out += "</tr></table>" + std::string(table);
            out += "<td>\r\n";
            // i is the index in the whole list, so one button at most is declared pressed, the
            // same one loadpagestructure() marks.
            buttonline(*this, e, i == 0, out);
            out += "\r\n</td>";
        }
        out += "</tr></table>";
    }
    return out;
}

std::string pagetemplatename(const websession& session, std::string_view page) {
    std::string name = "page_" + std::string(page);
    if ((page == "info" || page == "help") && session.languageindex != 0) name += "_" + session.language;
    return name + ".txt";
}

void loadpagestructure(websession& session) {
    webpage& page = session.page;
    webmenu& m = session.menu;
    page.body->settext("html", webtemplate(session.frametemplate).value_or("frame.txt not found"));

    m = webmenu{};
    if (auto t = webtemplate(session.menutemplate)) m.parse(*t);
    // Must precede m.text(), which writes display:none from the hidden flag.
    for (size_t i = 0; i < m.entries.size(); ++i) {
        menuentry& e = m.entries[i];
        if (e.level > 1) e.hidden = true;
        e.active = i == 0;
        e.pressed = i == 0;
    }
    page.setcontent("menu", "body", "html", m.text(), wotext);
    if (!m.entries.empty()) {
        page.setcontent("page", "body", "html", "#object_page_" + std::string(before(m.entries[0].page, ':')) + "\r\n",
                        wotext);
        m.currentpage = m.entries[0].page;
    } else {
        m.currentpage = session.homename;
    }
    // Parents are the nearest earlier entries in template order, so that order is the tree. Levels
    // 1, 2, 3, 1, 2 give entry 2 the parents 0 and 1, and entry 4 the first parent 3. An entry
    // with nothing above it keeps -1.
    int last1 = -1, last2 = -1;
    for (size_t i = 0; i < m.entries.size(); ++i) {
        menuentry& e = m.entries[i];
        if (e.level == 1) {
            last1 = int(i);
            // Its own index, so choosemenu() can compare parent1 between entries of different
            // levels.
            e.parent1 = int(i);
        } else if (e.level == 2) {
            e.parent1 = last1;
            last2 = int(i);
        } else {
            e.parent1 = last1;
            e.parent2 = last2;
        }
    }
    for (const menulevelstyle& s : m.levels)
        for (const std::string* pic : {&s.picture, &s.pressedpicture, &s.overpicture})
            if (!pic->empty()) page.cacheimage(*pic);
    if (auto home = webtemplate(session.hometemplate)) page.setcontent("page_home", "page", "html", *home, wotext);
}

// x must equal an entry's page with its view, as in "memory:log"; an unknown name does nothing,
// and of duplicates the first one counts.
void choosemenu(websession& session, std::string_view x) {
    webmenu& m = session.menu;
    webpage& page = session.page;
    int chosen = -1;
    for (size_t i = 0; i < m.entries.size(); ++i)
        if (m.entries[i].page == x) {
            chosen = int(i);
            break;
        }
    if (chosen < 0) return;
    menuentry& c = m.entries[size_t(chosen)];
    webevent ev;
    ev.code = evmenu;
    ev.session = &session;
    // Choosing the current entry again changes no page and only repeats the event. p and v are
    // copies, so they hold even if the handler changes currentpage.
    if (c.active) {
        std::string cur = m.currentpage;
        std::string p(before(cur, ':')), v(after(cur, ':'));
        ev.name = p;
        ev.second = v;
        callwebevent(ev);
        return;
    }
    std::string p(before(x, ':'));
    // Going from "memory:log" to "memory:stats" stays on one page, so nothing is shown or hidden
    // and the event's view tells them apart.
    if (p != before(m.currentpage, ':')) page.show("page_" + p);
    m.currentpage = std::string(x);
    c.active = true;
    webobject* po = page.first("page_" + p);
    // A page's template is read on its first choice; later choices reuse the object with its
    // present content. A missing template puts a message in its place.
    if (!po || !po->loaded) {
        std::string file = pagetemplatename(session, p);
        char missing[400];
        std::snprintf(missing, sizeof missing, "%s not found", file.c_str());
        page.setcontent("page_" + p, "page", "html", webtemplate(file).value_or(missing), wotext);
    }
    for (size_t i = 0; i < m.entries.size(); ++i) {
        menuentry& e = m.entries[i];
        if (int(i) == chosen || !e.active) continue;
        std::string ep(before(e.page, ':'));
        // Another view of the chosen page must not hide it, as it shares the page object.
        if (ep != p) page.hide("page_" + ep);
        e.active = false;
    }
    for (size_t i = 0; i < m.entries.size(); ++i) {
        menuentry& e = m.entries[i];
        bool show = false;
        if (e.level == 1) continue;
        // Second-level entries show when they share the choice's top entry. Third-level ones hide
        // on a first-level choice or under another top entry. For A, A1, A1a, A2 (levels 1, 2, 3,
        // 2), choosing A shows A1 and A2, and choosing A1 adds A1a.
        if (e.level == 2 || e.parent1 != c.parent1 || c.level == 1) show = e.level == 2 && e.parent1 == c.parent1;
        else if (c.level == 2) show = e.parent2 == chosen;
        else if (e.parent2 == c.parent2) show = true;
        else continue;
        e.hidden = !show;
        if (show) page.show("menu_" + e.page);
        else page.hide("menu_" + e.page);
    }
    for (size_t i = 0; i < m.entries.size(); ++i) {
        menuentry& e = m.entries[i];
        // The path down to the choice is pressed: a third-level choice presses its two parents
        // too.
        bool pressed = int(i) == chosen || (c.level >= 2 && int(i) == c.parent1) || (c.level == 3 && int(i) == c.parent2);
        if (pressed == e.pressed) continue;
        e.pressed = pressed;
        for (webobject* b : page.find("menu_" + e.page)) b->queue(pressed ? cmdpressed : cmdreleased);
    }
    // Raised last, so the handler finds the new page loaded and currentpage already changed.
    ev.name = p;
    std::string view(after(x, ':'));
    ev.second = view;
    callwebevent(ev);
}

}  // namespace velt
