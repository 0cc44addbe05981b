/*
 * Mirrors the device display into a page picture, passes keys to the device and saves the display
 * as PNG files. A timer event fetches the display and sends it only if it differs from what this
 * session shows. Clicks on the drawn keyboard and browser key codes are both turned into a key
 * name, which sendkey() hands to the device link. Screenshots use the same framed picture as the
 * page, under the first free numbered name in a desktop folder.
 */
#include "app/panelpage.h"

#include <array>
#include <chrono>

#include "app/devicelinkview.h"
#include "app/pagedispatch.h"
#include "app/pageinput.h"
#include "app/pages.h"
#include "codecs/image.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/statusmessages.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "webui/webobject.h"
#include "webui/webpage.h"

namespace velt {

namespace {

const logmodule log_{"panel"};

struct keyzone {
    const char* key;
    int x0, x1, y0, y1;  // lower bounds included, upper excluded
};
constexpr int col1 = 16, col1end = 65, col2 = 78, col2end = 129, col3 = 143, col3end = 194;
// The zones do not overlap, so their order does not affect which key a click finds.
constexpr std::array<keyzone, 16> keyzones = {{
    {"down", 290, 336, 122, 171},
    {"up", 290, 336, 19, 70},
    {"left", 233, 283, 76, 113},
    {"right", 338, 389, 76, 113},
    {"esc", 241, 303, 182, 233},
    {"ent", 318, 383, 182, 233},
    {"1", col1, col1end, 15, 57},
    {"2", col2, col2end, 15, 57},
    {"3", col3, col3end, 15, 57},
    {"4", col1, col1end, 74, 115},
    {"5", col2, col2end, 74, 115},
    {"6", col3, col3end, 74, 115},
    {"7", col1, col1end, 131, 177},
    {"8", col2, col2end, 131, 177},
    {"9", col3, col3end, 131, 177},
    {"0", 16, 194, 191, 233},  // both bounds included
}};

constexpr int maxscreenshotnumber = 99999;
constexpr uint32_t displayclear = 0x0000fe;  // the display's background, also its frame
constexpr size_t maxbasechars = 100;

// The panel's picture of the device display: 138 x 74 with the frame.
image panelpicture() {
    image display = linkview::display();
    image framed;
    framed.open(128 + 2 * panelborder, 64 + 2 * panelborder, "panel", displayclear);
    // With no display to draw, the picture is still full size and shows only the background
    // colour.
    if (!display.empty()) framed.blit(display, panelborder, panelborder);
    return framed;
}

void showdisplay(pageevent& e) {
    linkview::keeppanelalive();
    // Compared with what this page shows, not through the link's changed flag: the mini display
    // of the frame takes that flag too, and each page must see every change.
    image display = linkview::display();
    // An empty display never counts as already shown, so the blank panel is set again on each of
    // these timer events.
    if (!display.empty() && display.pixels == e.values.panelshown) return;
    e.values.panelshown = display.pixels;
    e.page.setpicture("panel", panelpicture());
}

void sendkey(const std::string& key) {
    if (!key.empty()) linkview::key(key);
}

void keyboardclick(pageevent& e) {
    webobject* o = e.object();
    if (!o) return;
    // One number carries both coordinates, y * 10000 + x: 1300305 gives x 305 and y 130, which is
    // "down". A value of 0 lies outside every zone and sends nothing.
    int v = o->getint("value");
    sendkey(keyatposition(v % 10000, v / 10000));
}

void screenshot(pageevent& e) {
    const std::string desktop = platform::getspecialfolder(platform::specialfolder::desktop);
    const std::string folder = desktop + "/pndisplay";
    // The order matters: an empty desktop path fails before any folder call, and the desktop must
    // exist before the folder inside it can be made.
    if (desktop.empty() || (!platform::isdirectory(desktop) && !platform::makedir(desktop)) ||
        (!platform::isdirectory(folder) && !platform::makedir(folder))) {
        statusmessages().add("|Ordner konnte nicht angelegt werden:| %s", shown(folder).c_str());
        return;
    }
    std::string base = screenshotbase(pageinput(e.page, "screenshotfn"));
    auto path = freescreenshotpath(folder, base);
    if (!path) {
        statusmessages().add("|Keine freie Nummer für| %s", shown(base).c_str());
        return;
    }
    image picture = panelpicture();
    // The big size is tested first and wins if both are set: 3 gives 414 x 222, 2 gives 276 x 148,
    // otherwise the picture stays 138 x 74.
    int factor = e.page.getvalue("screenshotsize_big") ? 3 : e.page.getvalue("screenshotsize_normal") ? 2 : 1;
    if (factor > 1) picture.scale(picture.width * factor, picture.height * factor);
    auto start = std::chrono::steady_clock::now();
    auto png = picture.png();
    // Skips the folder and its slash, leaving the bare file name for the error message.
    std::string name = path->substr(folder.size() + 1);
    if (!png || !savefile(*path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))) {
        statusmessages().add("|Fehler|: %s", shown(name).c_str());
        return;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    log_("saved %ums %dx%d %s", unsigned(ms), picture.width, picture.height, path->c_str());
    statusmessages().add("%s |gespeichert| %dx%dpx", shown(*path).c_str(), picture.width, picture.height);
}

void panelkey(pageevent& e) {
    int code = std::atoi(std::string(e.name()).c_str());
    // The space bar is kept for screenshots and never reaches the device, even while the switch is
    // off.
    if (code == 32) {
        if (e.page.getvalue("screenshotenabled")) screenshot(e);
        return;
    }
    sendkey(keyforcode(code));
}

void screenshotswitch(pageevent& e) {
    if (e.page.getvalue("screenshotenabled")) e.page.show("screenshotenabledsp");
    else e.page.hide("screenshotenabledsp");
}

}  // namespace

std::string keyatposition(int x, int y) {
    for (const keyzone& z : keyzones) {
        // Only "0" includes its upper bounds: x 194 still hits it at y 191, but misses "3" at y
        // 20, where 194 is already outside.
        bool zero = z.key[0] == '0';
        bool inx = x >= z.x0 && (zero ? x <= z.x1 : x < z.x1);
        bool iny = y >= z.y0 && (zero ? y <= z.y1 : y < z.y1);
        if (inx && iny) return z.key;
    }
    return {};
}

std::string keyforcode(int code) {
    switch (code) {
    case 38: return "up";
    case 40: return "down";
    case 37: return "left";
    case 39: return "right";
    case 13: return "ent";
    case 27: return "esc";
    default: break;
    }
    // These codes equal the ASCII digits, so 53 becomes "5" by the cast alone.
    if (code >= 48 && code <= 57) return std::string(1, char(code));
    return {};
}

std::string screenshotbase(const std::string& typed) {
    std::string t = trimmed(typed);
    std::string out;
    for (char c : t) {
        // Compared as unsigned, because where char is signed the bytes of a non-ASCII letter would
        // be negative, fall below 32 and be replaced.
        auto b = static_cast<unsigned char>(c);
        out += (b < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                c == '>' || c == '|' || b == 127)
                   ? '_'
                   : c;
    }
    // Repeated until no pair is left: "a..b" becomes "a__b" and "..." becomes "__.", while single
    // dots stay.
    for (size_t p = out.find(".."); p != std::string::npos; p = out.find("..")) out.replace(p, 2, "__");
    if (out.size() > maxbasechars) out.resize(maxbasechars);
    // Replacement never shortens the text, so an empty result means nothing was typed and gives
    // "display"; a lone "." gives "_".
    if (out.empty() || out == ".") return t.empty() ? "display" : "_";
    return out;
}

std::optional<std::string> freescreenshotpath(const std::string& folder, const std::string& base) {
    // Counts from 1 each time, so a number freed by deleting a file is used again before higher
    // ones.
    for (int n = 1; n <= maxscreenshotnumber; ++n) {
        std::string p = folder + "/" + base + "_" + std::to_string(n) + ".png";
        if (!fileexists(p)) return p;
    }
    return std::nullopt;
}

void registerpanelpage(pagetable& t) {
    // Forgetting what was shown makes the next timer event send the picture even if the display
    // has not changed since the last visit.
    t.add(pageroute::menu, "panel", [](pageevent& e) {
        linkview::keeppanelalive();
        e.values.panelshown.clear();
    });
    t.add(pageroute::timer, "panel", showdisplay);
    t.add(pageroute::pressed, "keyboard", keyboardclick);
    t.add(pageroute::key, "panel", panelkey);
    t.add(pageroute::changed, "screenshotenabled", screenshotswitch);
    t.add(pageroute::pressed, "screenshot", screenshot);
}

}  // namespace velt
