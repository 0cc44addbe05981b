/*
 * Builds the text a session sends back to its browser, either the full HTML document or a string
 * of numbered records whose fields are split by "$" and which end with "@". buildreply holds the
 * page lock and chooses by page.sent: wholepage renders the tree and its script once, and later
 * calls walk the tree through walkcommands. That walk empties each object's command queue, and
 * commandrecord turns every command into records from the object's current fields. Pictures cached
 * on the page, upload replies and downloads wait on the page object and are cleared once taken up.
 */
#include "webui/webreply.h"

#include <cstdio>
#include <mutex>

#include "foundation/text.h"
#include "foundation/textlines.h"
#include "webui/clientscript.h"
#include "webui/httprequest.h"
#include "webui/webescape.h"
#include "webui/webobject.h"
#include "webui/webpage.h"
#include "webui/webpictures.h"
#include "webui/webrender.h"

namespace velt {
namespace {


// The bound is exclusive, and any browser other than MSIE gives false whatever its version.
bool oldie(const webpage& p, int below) { return p.browser == browsermsie && p.browserversion < below; }

// MSIE below 11 gets record 15 and then one record 14 per entry; other browsers get a single
// record 1 holding all the option tags, closed after the loop.
void listrecords(webpage& page, webobject& o, std::string& out) {
    const char* id = o.id.c_str();
    std::string entries = o.gettext("entries");
    bool records = oldie(page, 11);
    if (records) appendf(out, "15$%s@", id);
    else appendf(out, "1$%s$", id);
    int n = 0;
    for (std::string_view line : textlines(entries)) {
        // Blank lines use up no index: the lines "red", "" and "blue" give red 0 and blue 1.
        if (line.empty()) continue;
        const std::string e(line);
        if (records) appendf(out, "14$%s$%s$%d@", id, e.c_str(), n);
        else appendf(out, "<option value=\"%d\">%s</option>\r\n", n, e.c_str());
        ++n;
    }
    if (!records) out += "@";
}

// Values are read now, not when the command was queued, so two queued changes of one field both
// send its latest value. Only cmdraster uses the argument.
void commandrecord(webpage& page, webobject& o, int command, int argument, std::string& out) {
    const char* id = o.id.c_str();
    switch (command) {
    case cmdcontent: {
        // Without template text no record goes out, so the element is not overwritten with
        // nothing.
        if (o.gettext("html").empty()) break;
        appendf(out, "1$%s$", id);
        rendercontent(page, o, out);
        out += "@";
        break;
    }
    case cmdshow:
        appendf(out, (o.type == wobutton && !(o.pictures & picturenormal)) ? "34$%s@" : "5$%s@", id);
        break;
    case cmdhide: appendf(out, "4$%s@", id); break;
    case cmdcreate: appendf(out, "3$%s$%s@", o.parentid.c_str(), id); break;
    case cmdpressed:
        appendf(out, "6$%s@", id);
        if (o.pictures & picturepressed) appendf(out, "7$%s$%s@", id, o.gettext("imgmp").c_str());
        if (o.has("activecolor")) appendf(out, "13$%s$#%06x@", id, unsigned(o.getint("activecolor")));
        break;
    case cmdreleased:
        if (o.pictures & picturenormal) appendf(out, "7$%s$%s@", id, o.gettext("img").c_str());
        if (o.pictures & picturemouseover) {
            appendf(out, "8$%s$%s@", id, o.gettext("imgmo").c_str());
            appendf(out, "9$%s$%s@", id, o.gettext("img").c_str());
        }
        if (o.pictures & picturepressed) appendf(out, "10$%s$%s@", id, o.gettext("imgmp").c_str());
        // The test is on activecolor because only then did cmdpressed change the colour; the value
        // sent back is standardcolor.
        if (o.has("activecolor")) appendf(out, "13$%s$#%06x@", id, unsigned(o.getint("standardcolor")));
        break;
    case cmdinputvalue: appendf(out, "11$%s$%s@", id, cleanoutput(o.gettext("value"), cleanmode::value).c_str()); break;
    case cmdcheck: appendf(out, "12$%s$%d@", id, o.getint("value")); break;
    case cmdentries: listrecords(page, o, out); break;
    case cmdindex:
        // A missing index counts as -1, so it sends record 19 just like a stored -1.
        if (o.getint("index", -1) == -1) appendf(out, "19$%s@", id);
        else appendf(out, "16$%s$%d@", id, o.getint("index"));
        break;
    case cmdimage: appendf(out, "18$%s$%s@", id, o.gettext("image").c_str()); break;
    case cmdenable: appendf(out, "20$%s@", id); break;
    case cmdlabel: appendf(out, "1$%s$%s@", id, cleanoutput(o.gettext("label"), cleanmode::html).c_str()); break;
    case cmdlabeltext: appendf(out, "1$%s_t$%s@", id, cleanoutput(o.gettext("label"), cleanmode::html).c_str()); break;
    case cmdknob: appendf(out, "21$%s$%dpx@", id, sliderknob(o)); break;
    case cmdfocus: appendf(out, "22$%s@", id); break;
    case cmdcolorpicture: appendf(out, "18$%s_img$%s@", id, colordialogpicture(o).c_str()); break;
    case cmdcolorhex:
        // This record is addressed by the object's name, not its id. The mask keeps six digits: a
        // value of -1 gives ffffff instead of ffffffff.
        appendf(out, "11$internalused_%s_h$%06x@", o.name.c_str(), unsigned(o.getint("value")) & 0xffffffu);
        break;
    case cmdiframesrc: appendf(out, "18$%s$%s@", id, o.gettext("src").c_str()); break;
    case cmdraster:
        // The sign is tested before the cast, since a negative argument would become a huge
        // size_t. The raster is emptied after sending, so a repeated command for it adds nothing.
        if (argument >= 0 && size_t(argument) < o.rasters.size() && !o.rasters[size_t(argument)].empty()) {
            appendf(out, "18$%s$", id);
            out += pictureurl(o, o.rasters[size_t(argument)], true);
            out += "@";
            o.rasters[size_t(argument)].clear();
        }
        break;
    case cmdpicturefile:
        appendf(out, "18$%s$%s@", id, o.picturefile.c_str());
        o.picturefile.clear();
        break;
    case cmdwidth: appendf(out, "24$%s$%dpx@", id, o.getint("xs")); break;
    case cmdshapepicture:
        // The file is announced with the same record 25 that buildreply uses for cached pictures,
        // before record 7 assigns it to the object.
        appendf(out, "25$%s@", o.picturefile.c_str());
        appendf(out, "7$%s$%s@", id, o.picturefile.c_str());
        o.picturefile.clear();
        break;
    case cmdshapegeometry:
        appendf(out, "28$%s$%dpx$%dpx@", id, o.getint("x"), o.getint("y"));
        appendf(out, "29$%s$%dpx$%dpx@", id, o.getint("xs"), o.getint("ys"));
        break;
    case cmdshapecolour: appendf(out, "30$%s$#%06x@", id, unsigned(o.getint("bgcolor"))); break;
    case cmdbackground: appendf(out, "7$%s$%s@", id, o.gettext("image").c_str()); break;
    default: break;
    }
}

// Depth first, a parent's records before those of its children, so a parent's content is in place
// before records address elements inside it. Null children are skipped.
void walkcommands(webpage& page, webobject& o, std::string& out) {
    appendcommandrecords(page, o, out);
    // Rendering a content record may add children: walk by index.
    for (size_t i = 0; i < o.children.size(); ++i)
        if (o.children[i]) walkcommands(page, *o.children[i], out);
}

// Needs a non-null page.body and the page lock held by the caller.
void wholepage(webpage& page, std::string_view sessionid, std::string_view title, uint32_t interval,
               std::string& out) {
    out += "<!DOCTYPE html>\r\n<html><head>\r\n";
    out += "<title>" + std::string(title) + "</title>\r\n";
    if (page.browser == browsermsie && page.browserversion >= 7)
        out += "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=9\">\r\n";
    out += "<meta http-equiv=\"CACHE-CONTROL\" CONTENT=\"NO-CACHE\">\r\n";
    out += "<meta http-equiv=\"Content-type\" content=\"text/html; charset=UTF-8;\" />\r\n";
    out += "<meta charset=\"UTF-8;\" />\r\n";

    // The tree is rendered before the script so that pictures it caches are preloaded.
    std::string bodyhtml;
    renderobject(page, *page.body, bodyhtml);

    clientscriptoptions so;
    so.sessionid = std::string(sessionid);
    so.timerinterval = interval;
    so.browser = page.browser;
    so.browserversion = page.browserversion;
    so.cachedimages = std::move(page.cachedimages);
    // A moved-from container has no guaranteed content; clearing it keeps the next update from
    // announcing these pictures again.
    page.cachedimages.clear();
    out += clientscript(so);
    out += "\r\n</head>";
    appendf(out,
            "<body style=\"background-color:#%06x;\" onmouseup=\"gmouseup();\" onkeydown=\"keypress(event);\" "
            "onkeyup=\"keyup(event);\">",
            page.bgcolour & 0xffffffu);
    out += "<div id=\"browserlog\" style=\"position:absolute;left:0px;top:0px;z-index:99999;background-color:#ffff00;"
           "font-family:'Courier New',monospace;font-size:10px;\"></div>\r\n";
    out += bodyhtml;
    // Starts hidden; its z-index lies below that of browserlog, which stays on top when this layer
    // is shown.
    out += "<div id=\"disablepage\" style=\"position:absolute;left:0px;top:0px;width:100%;height:100%;"
           "background-color:#333;opacity:0.8;z-index:9999;display:none;\"></div>";
    out += "</body></html>\r\n";
}

}  // namespace

void appendcommandrecords(webpage& page, webobject& o, std::string& out) {
    // The queue is taken out first because rendering content may touch the object: a command
    // queued meanwhile cannot disturb the loop and stays for a later pass.
    auto commands = std::move(o.commands);
    o.commands.clear();
    for (auto [command, argument] : commands) commandrecord(page, o, command, argument, out);
}

// The session id, title and interval matter only for the first reply; updates ignore them.
std::string buildreply(webpage& page, std::string_view sessionid, std::string_view title, uint32_t interval) {
    std::lock_guard g(page.lock);
    std::string out;
    if (!page.sent) {
        wholepage(page, sessionid, title, interval, out);
        page.sent = true;
        return out;
    }
    out += "code";
    out += page.pendinguploadreply;
    page.pendinguploadreply.clear();
    // MSIE below 7 gets no record 25, yet the list is cleared for it too. Pictures cached during
    // the walk below stay listed for the next reply.
    if (!oldie(page, 7))
        for (const std::string& name : page.cachedimages) appendf(out, "25$%s@", name.c_str());
    page.cachedimages.clear();
    walkcommands(page, *page.body, out);
    if (!page.download.empty()) {
        appendf(out, "17$%s@", page.download.c_str());
        page.download.clear();
    }
    // With nothing pending the whole update is "code999@".
    out += "999@";
    return out;
}

std::string languagereloadreply(std::string_view code) {
    // The code came with the request: only the characters of language codes go into the
    // record (others would end it or start another).
    std::string clean;
    // For example "de$1@" becomes "de1". If no character passes, the record is still sent, with an
    // empty language.
    for (char c : code)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            clean.push_back(c);
    return "code23$index.cgi?language=" + clean + "@999@\r\n";
}

}  // namespace velt
