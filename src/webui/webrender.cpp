/*
 * Turns template text into HTML and, on the way, into the page's object tree. rendercontent walks
 * an object's "html" line by line; a "#kind_name,options" line goes to declareobject, which finds
 * or makes the child, decodes its options, lets handlers change it through the created event and
 * hands it to renderobject. For texts and folders that calls rendercontent again, so nested
 * templates work by recursion, all appending to one output string. The event attributes written
 * here carry the object's name in a command such as "btn_ok", which ties a browser event to its
 * object.
 */
#include "webui/webrender.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "foundation/version.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webescape.h"
#include "webui/webevents.h"
#include "webui/webfolder.h"
#include "webui/webobject.h"
#include "webui/webpage.h"
#include "webui/webpictures.h"
#include "webui/webresources.h"
#include "webui/websession.h"
#include "webui/webtranslate.h"

namespace velt {

namespace {

const logmodule log_{"webo"};

constexpr size_t templatelinemax = 9999;
constexpr size_t linebreakafter = 160;
constexpr std::string_view hiddenstyle = "display:none;";
constexpr std::string_view crispstyle =
    "image-rendering:-moz-crisp-edges; image-rendering: -o-crisp-edges; "
    "image-rendering:-webkit-optimize-contrast; -ms-interpolation-mode:nearest-neighbor;";
constexpr std::string_view linkstylecss =
    "border:none;background:none;text-decoration:underline;text-align:left;";


// The empty view has a null data pointer, so callers that print the result with %s copy it into a
// std::string first; appending it with += needs no copy.
std::string_view hiddenof(const webobject& o) { return o.hidden ? hiddenstyle : std::string_view(); }

struct kindinfo {
    std::string_view word;
    int type;
};
// The words must not contain "_", since declareobject cuts the token at the first one. "object"
// and "text" make the same type.
constexpr kindinfo kinds[] = {
    {"object", wotext},       {"text", wotext},          {"button", wobutton},
    {"lineinput", wolineinput}, {"checkbox", wocheckbox}, {"radio", woradio},
    {"listbox", wolistbox},   {"image", woimage},        {"span", wospan},
    {"folder", wofolder},     {"slider", woslider},      {"colordialog", wocolordialog},
    {"iframe", woiframe},     {"fileupload", wofileupload}, {"shape", woshape},
    {"progressbar", woprogressbar}, {"vprogressbar", wovprogressbar}, {"hline", wohline},
    {"imagebutton", woimagebutton},
};

int typeofkind(std::string_view kind) {
    for (const kindinfo& k : kinds)
        if (k.word == kind) return k.type;
    // 0 stands for an unknown word, and declareobject then drops the token.
    return 0;
}

// The option fields of a token; the first field keeps its place even when empty.
struct options {
    // Views into the template text. rendercontent's local copy of the html keeps them valid while
    // the object is declared; what must last longer is stored in the object.
    std::vector<std::string_view> fields;
    std::string_view all;  // everything after the first ","

    // Kinds whose first field is a label or an address pass from = 1, so a button labelled "bold"
    // does not turn bold.
    bool flag(std::string_view word, size_t from = 0) const {
        for (size_t i = from; i < fields.size(); ++i)
            if (fields[i] == word) return true;
        return false;
    }
    // Looks at the beginning of a field only: "checked" and "checked=true" both count, and what
    // follows the word is not read.
    bool prefixflag(std::string_view word, size_t from = 0) const {
        for (size_t i = from; i < fields.size(); ++i)
            if (!fields[i].empty() && startswith(fields[i], word)) return true;
        return false;
    }
    // The value of the first "name=" field from position from on.
    bool value(std::string_view name, std::string_view& out, size_t from = 0) const {
        for (size_t i = from; i < fields.size(); ++i) {
            std::string_view f = fields[i];
            // The "=" must follow the name directly, so "sendlineinput" does not pick up
            // "sendlineinput1=a". "xs=" is found with an empty value, which intoption stores as 0.
            if (f.size() > name.size() && startswith(f, name) && f[name.size()] == '=') {
                out = f.substr(name.size() + 1);
                return true;
            }
        }
        return false;
    }
};

options splitoptions(std::string_view all) {
    options o;
    o.all = all;
    o.fields = splitfields(all);
    return o;
}

// Text without a leading number gives 0. The copy supplies the terminating zero that a view may
// lack.
int parseint(std::string_view v) { return std::atoi(std::string(v).c_str()); }
// Colours are written as bare hex digits: "0000ff" gives 255, while a leading "#" would give 0.
int parsehex(std::string_view v) { return int(std::strtoul(std::string(v).c_str(), nullptr, 16)); }

// An option that is not given leaves the object's field alone. So the renderer's default applies
// to a new object, and an object declared again keeps what a handler has set.
void intoption(webobject& o, const options& opt, std::string_view name, size_t from = 0) {
    std::string_view v;
    if (opt.value(name, v, from)) o.setint(name, parseint(v));
}
void colouroption(webobject& o, const options& opt, std::string_view name, size_t from = 0) {
    std::string_view v;
    if (opt.value(name, v, from)) o.setint(name, parsehex(v));
}
// field stores the value under another name; decodetext uses it to put both "default" and "text"
// into "html".
void textoption(webobject& o, const options& opt, std::string_view name, size_t from = 0,
                std::string_view field = {}) {
    std::string_view v;
    if (opt.value(name, v, from)) o.settext(field.empty() ? name : field, v);
}
void hiddenoptions(webobject& o, const options& opt, size_t from = 0) {
    if (opt.flag("disabled", from) || opt.flag("deactivated", from)) o.hidden = true;
}

// Runs the handlers between decoding and rendering, so what they change in the object already
// shows in the HTML. parentid must be set before. The object has to outlive the event, because
// declareobject goes on to render it.
void reportcreated(webpage& page, webobject& o) {
    webevent e;
    e.code = evcreated;
    e.name = o.name;
    e.second = o.parentid;
    e.session = page.session;
    e.object = &o;
    callwebevent(e);
}

void decodebutton(webobject& o, const options& opt) {
    if (!opt.fields.empty()) o.settext("label", opt.fields[0]);
    if (opt.flag("bold", 1)) o.setint("bold", 1);
    intoption(o, opt, "xs", 1);
    intoption(o, opt, "ys", 1);
    colouroption(o, opt, "activecolor", 1);
    colouroption(o, opt, "standardcolor", 1);
    textoption(o, opt, "tooltip", 1);
    textoption(o, opt, "style", 1);
    intoption(o, opt, "nomouseup", 1);
    intoption(o, opt, "pressed", 1);
    if (opt.prefixflag("linkstyle", 1)) o.setint("linkstyle", 1);
    for (std::string_view s : {"sendlineinput", "sendlineinput1", "sendlineinput2", "sendlineinput3"})
        textoption(o, opt, s, 1);
    if (opt.flag("deactivated", 1)) o.hidden = true;
    std::string_view v;
    // "setdisabledonclick=Wait" is stored as finished script that disables the button and replaces
    // its label by "Wait"; buttonhtml puts it in front of the click's other commands.
    if (opt.value("setdisabledonclick", v, 1))
        o.settext("setdisabledonclick", "this.disabled=true;this.innerHTML='" + std::string(v) + "';");
    static constexpr std::string_view slots[] = {"img", "imgmp", "imgmo"};
    static constexpr uint32_t bits[] = {picturenormal, picturepressed, picturemouseover};
    size_t n = 0;
    // The position among the "img=" fields decides the meaning: the first is the normal picture,
    // the second the pressed one, the third the one under the mouse. Thus "img=a.png,img=b.png"
    // sets normal and pressed, and a fourth is ignored. An empty "img=" still uses up its place
    // and sets its bit.
    for (size_t i = 1; i < opt.fields.size() && n < 3; ++i) {
        std::string_view f = opt.fields[i];
        if (startswith(f, "img=")) {
            o.settext(slots[n], f.substr(4));
            o.pictures |= bits[n];
            ++n;
        }
    }
}

// A text: its HTML given, from a text resource (src=) or the language buttons.
void decodetext(webobject& o, std::string_view name, const options& opt) {
    if (name == "languages") {
        o.settext("html", languagebuttontable());
        return;
    }
    textoption(o, opt, "style");
    // All three sources write "html", so the last one given wins: src over text over default. A
    // src that names no resource leaves the text empty.
    textoption(o, opt, "default", 0, "html");
    textoption(o, opt, "text", 0, "html");
    intoption(o, opt, "cyclic");
    std::string_view src;
    if (opt.value("src", src)) o.settext("html", webtextresource(src).value_or(std::string()));
    hiddenoptions(o, opt);
}

void decodelineinput(webobject& o, const options& opt) {
    intoption(o, opt, "xs");
    if (opt.flag("password")) o.setint("password", 1);
    textoption(o, opt, "senddirect");
    textoption(o, opt, "enter");  // the button that Enter in the input presses
    // Searched in the unsplit options because the text may contain commas: "xs=80,text=Hi, you"
    // gives "Hi, you". The comma belongs to the search, so text= has to follow another field,
    // which may be empty.
    const size_t t = opt.all.find(",text=");
    if (t != std::string_view::npos) {  // the rest of the line, commas and all
        const std::string_view text = opt.all.substr(t + 6);
        o.settext("defaulttext", text);
        // An input that already has a value keeps it when its template is rendered again; only the
        // default is renewed.
        if (!o.has("value")) o.settext("value", text);
    }
}

void decodelistbox(webobject& o, const options& opt) {
    intoption(o, opt, "xs");
    intoption(o, opt, "ys");
    intoption(o, opt, "discardwhenprocessing");
    intoption(o, opt, "cyclic");
    if (opt.flag("multiple")) o.setint("multiple", 1);
    std::string_view dir;
    // "placeentries" is read last and replaces the entries of a directory if both are given.
    if (opt.value("direntries", dir)) o.settext("entries", directoryentries(std::string(dir)));
    if (opt.flag("placeentries")) o.settext("entries", placeentries());
}

// An image: its address, or a PNG given inline as a data URL (its base64 in the next field).
void decodeimage(webobject& o, const options& opt) {
    size_t from = 1;
    // The comma inside the data URL split it into two fields, so it is put together again here.
    // The options then start at field 2, behind the base64 text.
    if (!opt.fields.empty() && opt.fields[0] == "data:image/png;base64") {
        std::string url = "data:image/png;base64,";
        if (opt.fields.size() > 1) url += opt.fields[1];
        o.settext("image", url);
        from = 2;
    } else if (!opt.fields.empty() && !opt.fields[0].empty()) {
        o.settext("image", opt.fields[0]);
    }
    intoption(o, opt, "xs", from);
    intoption(o, opt, "ys", from);
    intoption(o, opt, "border", from);
    intoption(o, opt, "cyclic", from);
    hiddenoptions(o, opt, from);
}

void decodeoptions(webpage& page, webobject& o, std::string_view name, const options& opt) {
    switch (o.type) {
    case wotext: decodetext(o, name, opt); break;
    case wobutton: decodebutton(o, opt); break;
    case wolineinput: decodelineinput(o, opt); break;
    case wocheckbox:
        if (!opt.fields.empty()) o.settext("label", opt.fields[0]);
        if (opt.prefixflag("checked", 1)) o.setint("value", 1);
        break;
    case woradio: break;  // label and "checked" are read after event 3
    case wolistbox: decodelistbox(o, opt); break;
    case woimage: decodeimage(o, opt); break;
    case wospan:
        textoption(o, opt, "style");
        // Hidden objects are still written to the page, with display:none, so their elements exist
        // in the browser.
        hiddenoptions(o, opt);
        break;
    case wofolder:
    case woiframe:
        intoption(o, opt, "xs");
        intoption(o, opt, "ys");
        hiddenoptions(o, opt);
        break;
    case woslider:
        intoption(o, opt, "value");
        intoption(o, opt, "xs");
        intoption(o, opt, "ys");
        colouroption(o, opt, "bgcolor");
        colouroption(o, opt, "scolor");
        hiddenoptions(o, opt);
        break;
    case wocolordialog:
        intoption(o, opt, "xs");
        // The stored width is cut as well, so later readers of "xs" get the same number that the
        // picture is drawn with.
        if (o.getint("xs") > colordialogmaxwidth) {
            log_("colordialog %s: width %d cut to %d", o.name.c_str(), o.getint("xs"), colordialogmaxwidth);
            o.setint("xs", colordialogmaxwidth);
        }
        hiddenoptions(o, opt);
        break;
    case wofileupload:
        intoption(o, opt, "xs");
        hiddenoptions(o, opt);
        break;
    case woshape:
        for (std::string_view s : {"x", "y", "xs", "ys", "border"}) intoption(o, opt, s);
        colouroption(o, opt, "bgcolor");
        colouroption(o, opt, "bordercolor");
        for (std::string_view s : {"border3d", "mouseover", "mouseout", "mousedown", "image", "html"})
            textoption(o, opt, s);
        hiddenoptions(o, opt);
        break;
    case woprogressbar:
    case wovprogressbar:
    case wohline:
        for (std::string_view s : {"x", "y", "xs", "ys"}) intoption(o, opt, s);
        // The names differ by type because renderobject reads "color" for a line and "bgcolor" for
        // the two bars.
        colouroption(o, opt, o.type == wohline ? "color" : "bgcolor");
        if (o.type == wohline && opt.prefixflag("dashed")) o.setint("dashed", 1);
        hiddenoptions(o, opt);
        break;
    case woimagebutton:
        if (!opt.fields.empty()) o.settext("image", opt.fields[0]);
        hiddenoptions(o, opt, 1);
        break;
    }
}

// ---- object HTML ----------------------------------------------------------------------

std::string label(const webobject& o) { return cleanoutput(o.gettext("label"), cleanmode::html); }

// Writes one of two forms. Without a normal picture it is a real button element whose click script
// is put together step by step; with one it is a div with a background image, whose mouse handlers
// swap the picture. In the picture form the click sends just the button's own command, without the
// line inputs or the script for disabling it.
void buttonhtml(webpage& page, webobject& o, std::string& out) {
    std::string tooltip;
    if (o.has("tooltip")) tooltip = "title=\"" + cleanoutput(o.gettext("tooltip"), cleanmode::html) + "\" ";
    std::string style = o.gettext("style");
    if (!(o.pictures & picturenormal)) {
        if (o.getint("linkstyle")) style += linkstylecss;
        style += hiddenof(o);
        std::string onclick = o.gettext("setdisabledonclick");
        // A click the busy page drops must not turn the button off.
        if (!onclick.empty()) onclick = "if(processing){busy();return;}" + onclick;
        // The order in the script matters: first the busy check and the disabling, then the texts
        // of the extra inputs, and the button's own command last, so that the inputs are sent
        // ahead of it.
        for (std::string_view s : {"sendlineinput1", "sendlineinput2", "sendlineinput3"}) {
            std::string li = o.gettext(s);
            if (!li.empty())
                appendf(onclick, "get2('li_%s:'+document.getElementById('lineinput_%s').value);", li.c_str(),
                        li.c_str());
        }
        // This input travels in the same call as the click. For button "ok" and input "user" the
        // script is get4('li_user:'+document.getElementById('lineinput_user').value,'btn_ok'). It
        // finds the input by its element id, so ids of inputs must keep the form "lineinput_" plus
        // name.
        std::string li = o.gettext("sendlineinput");
        if (!li.empty())
            appendf(onclick, "get4('li_%s:'+document.getElementById('lineinput_%s').value,'btn_%s');", li.c_str(),
                    li.c_str(), o.name.c_str());
        else
            appendf(onclick, "get('btn_%s');", o.name.c_str());
        appendf(out, "<button type=\"button\" id=\"%s\" onclick=\"%s\" style=\"width:%dpx;cursor:pointer;%s\"",
                o.id.c_str(), onclick.c_str(), o.getint("xs", 150), style.c_str());
        out += tooltip;
        out += ">";
        if (o.getint("bold")) out += "<b>" + label(o) + "</b>";
        else out += label(o);
        out += "</button>\r\n";
        return;
    }
    std::string normal = o.gettext("img"), pressed = o.gettext("imgmp"), over = o.gettext("imgmo");
    bool ispressed = o.getint("pressed") != 0;
    // A pressed button without a pressed picture falls back to the normal one.
    const std::string& shown = (ispressed && (o.pictures & picturepressed)) ? pressed : normal;
    style += hiddenof(o);
    appendf(out,
            "<div unselectable=\"on\" id=\"%s\" onclick=\"get('btn_%s')\" style=\"cursor:pointer;border:0px;"
            "background-image:url(%s);background-repeat:no-repeat;width:%dpx;height:%dpx;%s\" ",
            o.id.c_str(), o.name.c_str(), shown.c_str(), o.getint("xs", 100), o.getint("ys", 20), style.c_str());
    // A button held in the pressed state gets no mouse handlers, as moving over it would replace
    // the pressed picture.
    if (!ispressed) {
        if (o.pictures & picturemouseover) {
            appendf(out, "onmouseover=\"btnchgimg(this,'%s')\" ", over.c_str());
            appendf(out, "onmouseout=\"btnchgimg(this,'%s')\" ", normal.c_str());
        }
        if (o.pictures & picturepressed) {
            appendf(out, "onmousedown=\"btnchgimg(this,'%s')\" ", pressed.c_str());
            // On release the pointer is still above the button, so the mouse-over picture comes
            // back if there is one. With "nomouseup" the pressed picture stays after the release.
            if (!o.getint("nomouseup"))
                appendf(out, "onmouseup=\"btnchgimg(this,'%s')\" ",
                        (o.pictures & picturemouseover) ? over.c_str() : normal.c_str());
        }
    }
    out += tooltip;
    out += "><span unselectable=\"on\">" + label(o) + "</span></div>\r\n";
}

void lineinputhtml(webobject& o, std::string& out) {
    const char* type = o.getint("password") ? "password" : "text";
    int xs = o.getint("xs");
    // A width of 0 counts as unset, since the input would otherwise be invisible.
    if (xs == 0) xs = 150;
    std::string direct = o.gettext("senddirect");
    if (direct.empty())
        appendf(out,
                "<input type=\"%s\" id=\"%s\" onkeyup=\"get3('li_%s:'+document.getElementById('%s').value)\" "
                "style=\"width:%dpx;\" ",
                type, o.id.c_str(), o.name.c_str(), o.id.c_str(), xs);
    else
        appendf(out,
                "<input type=\"%s\" id=\"%s\" onkeyup=\"getdirect('direct_%s:'+document.getElementById('%s').value,"
                "'%s')\" style=\"width:%dpx;\" ",
                type, o.id.c_str(), o.name.c_str(), o.id.c_str(), direct.c_str(), xs);
    // Enter presses the input's button once its text is in, instead of reaching the page as a key.
    const std::string enter = o.gettext("enter");
    // The key is handled on the way down, before the keyup handler has sent the latest text, so
    // the script sends the text itself together with the button's command:
    // get4('li_user:'+this.value,'btn_login').
    if (!enter.empty())
        appendf(out,
                "onkeydown=\"if(event.keyCode==13){event.stopPropagation();get4('li_%s:'+this.value,'btn_%s');"
                "return false;}\" ",
                o.name.c_str(), enter.c_str());
    // Asks whether "value" exists, not whether it is filled: an input whose value was set to empty
    // stays empty and does not fall back to the default text.
    std::string value = o.has("value") ? o.gettext("value") : o.gettext("defaulttext");
    if (!value.empty()) out += "value=\"" + cleanoutput(value, cleanmode::value) + "\" ";
    out += "></input>\r\n";
}

void listboxhtml(webobject& o, std::string& out) {
    int xs = o.getint("xs", 150), ys = o.getint("ys", 100);
    bool multiple = o.getint("multiple") != 0;
    // A list with multiple selection reports through functions of its own, which get the element's
    // id; a single list sends the chosen number in the command, "lb_" for a change and "lbd_" for
    // a double click. The number of rows is a twelfth of the height: 100 pixels give 8.
    if (multiple)
        appendf(out,
                "<select multiple id=\"%s\" ondblclick=\"getmlistboxdbl('%s','%s');\" "
                "onchange=\"getmlistbox('%s','%s');\" style=\"overflow:auto;width:%dpx;height:%dpx;\" size=\"%d\">\r\n",
                o.id.c_str(), o.name.c_str(), o.id.c_str(), o.name.c_str(), o.id.c_str(), xs, ys, ys / 12);
    else {
        const char* sender = o.getint("discardwhenprocessing") ? "get5" : "get";
        appendf(out,
                "<select id=\"%s\" ondblclick=\"%s('lbd_%s:'+document.getElementById('%s').value)\" "
                "onchange=\"%s('lb_%s:'+document.getElementById('%s').value)\" "
                "style=\"overflow:auto;width:%dpx;height:%dpx;\" size=\"%d\">\r\n",
                o.id.c_str(), sender, o.name.c_str(), o.id.c_str(), sender, o.name.c_str(), o.id.c_str(), xs, ys,
                ys / 12);
    }
    std::string entries = o.gettext("entries"), selected = o.gettext("selected");
    int index = o.getint("index", -1);
    int n = 0;
    for (std::string_view line : textlines(entries)) {
        // Empty lines are skipped without being counted, so an option's value is its position
        // among the filled lines. "index" and "selected" have to be counted in the same way.
        if (line.empty()) continue;
        const std::string entry(line);
        // "selected" holds one character per entry: "101" marks entries 0 and 2, and entries
        // beyond its end are not selected. A single list compares with "index", whose default of
        // -1 marks none.
        bool sel = multiple ? (size_t(n) < selected.size() && selected[size_t(n)] == '1') : n == index;
        appendf(out, "<option value=\"%d\" %s>%s</option>\r\n", n, sel ? "selected" : "", entry.c_str());
        ++n;
    }
    out += "</select>\r\n";
}

void imagehtml(webobject& o, std::string& out) {
    std::string picture = o.gettext("image");
    appendf(out, "<img id=\"%s\" ", o.id.c_str());
    if (!picture.empty()) appendf(out, "src=\"%s\" ", picture.c_str());
    appendf(out, "border=\"%d\" style=\"", o.getint("border"));
    // Without a picture the element is written all the same, only hidden, so its id exists in the
    // page.
    if (picture.empty()) out += hiddenstyle;
    if (o.getint("xs")) appendf(out, "width:%dpx;", o.getint("xs"));
    // Scaling without smoothing is asked for only when a height is given.
    if (o.getint("ys")) {
        appendf(out, "height:%dpx;", o.getint("ys"));
        out += crispstyle;
    }
    out += hiddenof(o);
    out += "\"></img>\r\n";
}

// A folder is itself a small template: this function writes "#" lines for the current path, the
// "up" button and the two lists, stores them as the object's "html" and lets rendercontent create
// them as children. Their names start with "internalused_" and contain the folder's name, which
// sets them apart from the children of another folder.
void folderhtml(webpage& page, webobject& o, std::string& out) {
    // Applies before the first rendering only, and only if no handler chose a folder during the
    // created event. Later the value is taken as it stands, even if it is gone.
    if (!o.rendered && !o.has("value")) o.settext("value", defaultfolder());
    std::string current = o.gettext("value");
    int xs = o.getint("xs", 300), ys = o.getint("ys", 100);
    const char* n = o.name.c_str();
    std::string html = "<table border=\"0\"><tr><td valign=\"top\" colspan=\"2\">\r\n";
    // Each "#" token has to start a line of its own and end with a newline, as rendercontent
    // recognises it only at the first character. The kind ends at the first "_", so the remaining
    // underscores belong to the child's name.
    appendf(html, "#text_internalused_%s_current,default=%s\n", n, current.c_str());
    html += "</td></tr><tr><td valign=\"top\">\r\n";
    appendf(html, "#button_internalused_%s_up,|nach oben|,xs=120\n", n);
    appendf(html, "<div style=\"margin-top:6px;\">|Orte|</div>\r\n#listbox_internalused_%s_places,xs=%d,ys=%d,placeentries\n",
            n, 220, ys - 56);
    html += "</td><td valign=\"top\">\r\n";
    // The places list is 220 pixels wide, and the directory list gets what is left of the width:
    // the defaults of 300 by 100 give it 70 by 70 and the places list a height of 44.
    appendf(html, "#listbox_internalused_%s_dirs,xs=%d,ys=%d,direntries=%s\n", n, xs - 230, ys - 30,
            current.c_str());
    html += "</td></tr></table>\r\n";
    webobject& holder = o;
    // rendercontent removes "html" again, so the template is built anew for each rendering, with
    // the current path.
    holder.settext("html", html);
    rendercontent(page, holder, out);
}

void sliderhtml(webobject& o, std::string& out) {
    int xs = o.getint("xs", 100), ys = o.getint("ys", 20);
    const char* id = o.id.c_str();
    // Three ids belong together: the track is the id with "_p", the knob has the plain id, and the
    // label has "_t". The script gets knob and track, as the mouse position is measured against
    // the track.
    appendf(out,
            "<table id=\"%s_p\" cellspacing=\"0\" cellpadding=\"0\" style=\"position:relative;border-style:inset;"
            "border-width:2px;width:%dpx;height:%dpx;%s\">",
            id, xs, ys, std::string(hiddenof(o)).c_str());
    appendf(out,
            "<tr><td valign=\"middle\" style=\"background-color:#%06x;\" onmouseup=\"mvup();\" "
            "onmousedown=\"mvdwn('%s');mvslider(event,'%s','%s_p');\" onmousemove=\"mvslider(event,'%s','%s_p');\">",
            unsigned(o.getint("bgcolor", 0x000088)), id, id, id, id, id);
    // With the default height of 20 the knob is 16 high and 10 wide. sliderknob and slidervalue
    // count on a width of ys / 2, so a change here has to be made there too.
    appendf(out,
            "<span unselectable=\"on\" id=\"%s\" onmousemove=\"mvslider(event,'%s','%s_p');\" "
            "style=\"height:%dpx;width:%dpx;position:absolute;left:%dpx;top:2px;background-color:#%06x;\"> </span>",
            id, id, id, ys - 4, ys / 2, sliderknob(o), unsigned(o.getint("scolor", 0xffff00)));
    appendf(out, "<span id=\"%s_t\" style=\"font-size:%dpx;color:#ffffff;\">%s</span>\r\n", id, ys / 2,
            label(o).c_str());
    out += "</td></tr></table>\r\n";
}

void colordialoghtml(webobject& o, std::string& out) {
    const int xs = colordialogwidth(o);
    const char* n = o.name.c_str();
    // Clicks are measured from this table's corner. The picture is its first row and there is no
    // border, spacing or padding, so the numbers sent are the picture coordinates that
    // colordialogclick expects.
    appendf(out,
            "<table id=\"internalused_%s_t\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"width:%dpx;"
            "height:%dpx;position:relative;%s\">",
            n, xs, xs / 2, std::string(hiddenof(o)).c_str());
    std::string picture = colordialogpicture(o);
    appendf(out,
            "<tr><td><input type=\"image\" id=\"%s_img\" "
            "onclick=\"get3('internalused_colordialogimg_%s:'+(event.clientX-document.getElementById('internalused_%s_t')"
            ".getBoundingClientRect().left)+','+(event.clientY-document.getElementById('internalused_%s_t')"
            ".getBoundingClientRect().top));\" src=\"%s\"></input></td></tr>",
            o.id.c_str(), n, n, n, picture.c_str());
    // The mask on the value keeps the text at six hex digits.
    appendf(out,
            "<tr><td style=\"height:4px;\"></td></tr><tr><td>HEX:&#160;<input type=\"text\" id=\"internalused_%s_h\" "
            "onkeyup=\"get3('internalused_colordialog_%s:'+document.getElementById('internalused_%s_h').value);\" "
            "style=\"width:70px;font-size:12px;\" value=\"%06x\"></input>",
            n, n, n, unsigned(o.getint("value")) & 0xffffffu);
    out += "</td></tr></table>\r\n";
}

void fileuploadhtml(webpage& page, webobject& o, std::string& out) {
    int xs = o.getint("xs", 100);
    // Internet Explorer below 10 gets a form in a frame of its own: submitting it replaces the
    // frame's content and leaves the page standing. Other browsers upload by script. Session and
    // object id in the file's name keep the forms of different sessions and objects apart.
    if (o.browser == browsermsie && o.browserversion < 10) {
        std::string sid = page.session ? page.session->id : std::string();
        std::string formname = sid + "_" + o.id + ".html";
        std::string form =
            "<!DOCTYPE html><html><head><meta http-equiv=\"Content-type\" content=\"text/html; charset=UTF-8;\" />"
            "<meta charset=\"UTF-8;\" /></head><body>";
        appendf(form, "<form action=\"upload.cgi?sessionid=%s&w=%s\" method=\"post\" enctype=\"multipart/form-data\">\r\n",
                sid.c_str(), o.id.c_str());
        appendf(form,
                "<input name=\"file\" type=\"file\" style=\"width:%dpx;\" onchange=\"this.form.submit();this.value='';\">"
                "</input>\r\n",
                xs);
        form += "</form></body></html>";
        savewebmemfile(formname, form, 0);
        appendf(out,
                "<iframe id=\"%s\" src=\"%s\" frameborder=\"0\" width=\"%dpx\" height=\"50px\" scrolling=\"no\" "
                "style=\"overflow:hidden;\"></iframe>\r\n",
                o.id.c_str(), formname.c_str(), xs + 20);
        return;
    }
    // Emptying the input afterwards lets the user choose the same file once more; without it the
    // browser would see no change and raise no event.
    appendf(out, "<input id=\"%s\" type=\"file\" onchange=\"uploadFile(this,'%s');this.value='';\" style=\"width:%dpx;%s\"></input>",
            o.id.c_str(), o.id.c_str(), xs, std::string(hiddenof(o)).c_str());
}

void shapehtml(webobject& o, std::string& out) {
    appendf(out,
            "<div id=\"%s\" style=\"width:%dpx;height:%dpx;position:absolute;left:%dpx;top:%dpx;"
            "background-position:center;background-repeat:no-repeat;",
            o.id.c_str(), o.getint("xs"), o.getint("ys"), o.getint("x"), o.getint("y"));
    if (o.has("image")) appendf(out, "background-image:url('%s');", o.gettext("image").c_str());
    uint32_t bg = uint32_t(o.getint("bgcolor"));
    // The background is written only when set, but the bevel below is computed from bg in either
    // case, with black if it is unset.
    if (o.has("bgcolor")) appendf(out, "background-color:#%06x;", bg);
    std::string b3 = o.gettext("border3d");
    if (!b3.empty()) {
        // Takes commas as well as semicolons. Within a template only semicolons work, because a
        // comma ends the option; commas can come from a text set in code.
        for (char& c : b3)
            if (c == ',') c = ';';
        int width = 0, a = 0, b = 0;
        // "2;-40;40" means a width of 2, the shade for the right and bottom edges, then the one
        // for the top and left. Numbers left out stay 0. CSS lists the colours as top, right,
        // bottom, left, hence light, dark, dark, light.
        std::sscanf(b3.c_str(), "%d;%d;%d", &width, &a, &b);
        uint32_t light = setbrightness(bg, b), dark = setbrightness(bg, a);
        appendf(out, "border-width:%dpx;border-style:solid;border-color:#%06x #%06x #%06x #%06x;", width, light, dark,
                dark, light);
    } else if (o.has("border")) {
        appendf(out, "border-width:%dpx;border-style:solid;border-color:#%06x;", o.getint("border"),
                unsigned(o.getint("bordercolor")));
    }
    out += hiddenof(o);
    out += "\" ";
    std::string over = o.gettext("mouseover"), outfn = o.gettext("mouseout"), down = o.gettext("mousedown");
    if (!over.empty()) appendf(out, "onmouseover=\"%s('%s');\" ", over.c_str(), o.name.c_str());
    if (!outfn.empty()) appendf(out, "onmouseout=\"%s('%s');\" ", outfn.c_str(), o.name.c_str());
    if (!down.empty()) {
        // Releasing the button calls the mouse-out function, so a shape that changes when pressed
        // can return to its resting look.
        appendf(out, "onmousedown=\"%s('%s');\" ", down.c_str(), o.name.c_str());
        if (!outfn.empty()) appendf(out, "onmouseup=\"%s('%s');\" ", outfn.c_str(), o.name.c_str());
    }
    // The html is written as it is: "#" tokens in a shape's text are not expanded, unlike those of
    // a text object.
    out += ">" + o.gettext("html") + "</div>";
}

void positionstyle(const webobject& o, std::string& out) {
    // With x and y both 0 nothing is written, and the element stays in the normal flow of the page
    // instead of moving to the corner.
    if (o.getint("x") || o.getint("y"))
        appendf(out, "position:absolute;left:%dpx;top:%dpx;", o.getint("x"), o.getint("y"));
}

}  // namespace

std::string_view builddatetext() {
    static const std::string date = [] {
        std::string d = __DATE__;  // "Dec  7 2026": the day is space-padded
        // Erasing the padding turns "Dec  7 2026" into "Dec 7 2026"; two-digit days are left as
        // they are.
        if (d.size() > 4 && d[4] == ' ') d.erase(4, 1);
        return d;
    }();
    return date;
}
std::string_view buildtimetext() { return __TIME__; }

// The left edge of the knob for a value from 0 to 1000, with 2 pixels kept free at both ends. A
// slider of 100 by 20 has 86 pixels of travel: 0 gives 2, 500 gives 45 and 1000 gives 88, where
// the 10 pixel knob ends at 98.
int sliderknob(const webobject& o) {
    int xs = o.getint("xs", 100), ys = o.getint("ys", 20);
    if (xs == 0) xs = 100;
    if (ys == 0) ys = 20;
    return o.getint("value") * (xs - ys / 2 - 4) / 1000 + 2;
}

// The reverse of sliderknob: on a slider of 100 by 20, x = 45 gives 500. Positions beyond the ends
// are limited to 0 and 1000.
int slidervalue(const webobject& o, int x) {
    int xs = o.getint("xs", 100), ys = o.getint("ys", 20);
    if (xs == 0) xs = 100;
    if (ys == 0) ys = 20;
    int span = xs - 4 - ys / 2;
    // A slider no wider than its knob and margins has no travel; this also prevents the division
    // by zero.
    if (span <= 0) return 0;
    double v = double(x - 2) / double(span) * 100.0;
    if (v < 0) v = 0;
    if (v > 100) v = 100;
    return int(std::lround(v * 10.0));
}

void rendercontent(webpage& page, webobject& o, std::string& out) {
    std::string html = o.gettext("html");
    // The text is used up by rendering, so a second rendering shows it only if it was set again.
    // The local copy is needed because the lines are views into it, and handlers called on the way
    // may change the object.
    o.remove("html");
    size_t lastbreak = out.size();
    for (std::string_view line : textlines(html)) {
        if (line.size() > templatelinemax) line = line.substr(0, templatelinemax);
        // Only the end of the line is trimmed. A token or a "//" comment therefore has to stand in
        // the first column, and an indented "#" is plain text.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || startswith(line, "//")) continue;
        // A line that starts with "#" does not reach the browser as text: if it is neither a known
        // word nor a declaration, it is dropped.
        if (line[0] == '#') {
            std::string_view token = line.substr(1);
            if (token == "builtyear") {
                std::string_view d = builddatetext();
                // The year is what follows the last space of the build date: "2026" in "Dec 7
                // 2026".
                out += d.substr(d.rfind(' ') + 1);
            } else if (token == "version") {
                out += programversion();
            } else if (token.find('_') != std::string_view::npos) {
                declareobject(page, o, token, out);
            }
            continue;
        }
        // Template lines are joined without a space or newline. A break is added only when more
        // than 160 characters have gathered since the last one, so words that must stay apart need
        // markup or an entity between them.
        out += cleanoutput(line, cleanmode::html);
        if (out.size() > lastbreak + linebreakafter) {
            out += "\r\n";
            lastbreak = out.size();
        }
    }
}

void declareobject(webpage& page, webobject& parent, std::string_view token, std::string& out) {
    // Splits "button_ok,Save,xs=80" into kind "button", name "ok" and options "Save,xs=80". The
    // caller has checked that there is a "_"; without a comma the rest is all name.
    size_t us = token.find('_');
    std::string_view kind = token.substr(0, us);
    std::string_view rest = token.substr(us + 1);
    size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    std::string_view all = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    int type = typeofkind(kind);
    if (type == 0) return;

    // The name alone identifies a child within its parent. Declaring it again reuses the object
    // with the fields it has, so values set by handlers or the user survive; a different kind
    // under the same name takes over that object.
    webobject* o = parent.child(name);
    if (!o) {
        auto made = std::make_unique<webobject>();
        made->setname(name);
        made->parentid = parent.id;
        o = made.get();
        bool placed = false;
        // A freed place in the list is filled before the list grows, so code that walks the
        // children must expect null entries. o stays valid, because moving the pointer does not
        // move the object.
        for (auto& c : parent.children)
            if (!c) {
                c = std::move(made);
                placed = true;
                break;
            }
        if (!placed) parent.children.push_back(std::move(made));
    }
    o->type = type;
    o->setid(std::string(idprefix(type)) + "_" + o->name);
    // Copied into the object because functions such as pictureurl and fileuploadhtml read the
    // browser from there.
    o->browser = page.browser;
    o->browserversion = page.browserversion;
    // No comma means no fields at all, so "#button_ok" declared again keeps its label, while
    // "#button_ok," sets an empty one.
    options opt = comma == std::string_view::npos ? options{} : splitoptions(all);
    decodeoptions(page, *o, name, opt);
    // A radio button takes its label and "checked" after the event, so the template overrides the
    // handler; for the other kinds the handler has the last word.
    if (type == woradio) {
        reportcreated(page, *o);
        if (!opt.fields.empty()) o->settext("label", opt.fields[0]);
        if (opt.prefixflag("checked", 1)) o->setint("value", 1);
    } else {
        // A folder too: its page may set the folder it starts at before it is shown.
        reportcreated(page, *o);
    }
    renderobject(page, *o, out);
}

void renderobject(webpage& page, webobject& o, std::string& out) {
    const char* id = o.id.c_str();
    switch (o.type) {
    case wotext:
        appendf(out, "<span id=\"%s\" style=\"%s%s\">", id, o.gettext("style").c_str(),
                std::string(hiddenof(o)).c_str());
        rendercontent(page, o, out);
        out += "</span>\r\n";
        break;
    case wobutton: buttonhtml(page, o, out); break;
    case wolineinput: lineinputhtml(o, out); break;
    // The command ends in the state after the click, for example "cb_sound:true".
    case wocheckbox:
        appendf(out, "<input type=\"checkbox\" id=\"%s\" onclick=\"get('cb_%s'+':'+document.getElementById('%s').checked)\" %s>",
                id, o.name.c_str(), id, o.getint("value") ? "checked=\"true\"" : "");
        out += label(o) + "</input>\r\n";
        break;
    case woradio: {
        // The browser unchecks the other buttons with the same name attribute, so buttons that
        // belong together must yield the same group from their names.
        std::string group(radiogroup(o.name));
        appendf(out,
                "<input type=\"radio\" id=\"%s\" name=\"%s\" onclick=\"get('rb_%s'+':'+document.getElementById('%s').checked)\" %s>",
                id, group.c_str(), o.name.c_str(), id, o.getint("value") ? "checked=\"true\"" : "");
        out += label(o) + "</input>\r\n";
        break;
    }
    case wolistbox: listboxhtml(o, out); break;
    case woimage: imagehtml(o, out); break;
    case wospan:
        // The span is left open: the template lines that follow become its content until the
        // template itself writes the closing tag.
        appendf(out, "<span id=\"%s\" style=\"%s%s\">\r\n", id, o.gettext("style").c_str(),
                std::string(hiddenof(o)).c_str());
        break;
    case wofolder: folderhtml(page, o, out); break;
    case woslider: sliderhtml(o, out); break;
    case wocolordialog: colordialoghtml(o, out); break;
    case woiframe:
        appendf(out, "<iframe id=\"%s\" frameborder=\"0\" style=\"width:%dpx;height:%dpx;%s\"></iframe>", id,
                o.getint("xs", 100), o.getint("ys", 100), std::string(hiddenof(o)).c_str());
        break;
    case wofileupload: fileuploadhtml(page, o, out); break;
    case woshape: shapehtml(o, out); break;
    case woprogressbar:
        // The coloured cell has the plain id and starts 0 pixels wide; the second cell takes up
        // the rest of the width. The style attribute is still open here, so that positionstyle can
        // add to it.
        appendf(out, "<table id=\"%s_p\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"width:%dpx;", id,
                o.getint("xs"));
        positionstyle(o, out);
        appendf(out,
                "\"><tr style=\"height:%dpx;\"><td id=\"%s\" style=\"width:0px;background-color:#%06x;\"></td><td></td>"
                "</tr></table>\r\n",
                o.getint("ys"), id, unsigned(o.getint("bgcolor")));
        break;
    case wovprogressbar:
        appendf(out, "<table id=\"%s_p\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"width:%dpx;height:%dpx;",
                id, o.getint("xs"), o.getint("ys"));
        positionstyle(o, out);
        // The empty row above takes the free height, so the bar grows from the bottom. It starts
        // hidden, as even a row of one pixel would show.
        appendf(out,
                "\"><tr><td></td></tr><tr id=\"%s\" style=\"display:none;height:1px;\"><td style=\"width:%dpx;"
                "background-color:#%06x;\"></td></tr></table>\r\n",
                id, o.getint("xs"), unsigned(o.getint("bgcolor")));
        break;
    case wohline:
        appendf(out, "<div id=\"%s\" style=\"width:%dpx;height:%dpx;position:absolute;left:%dpx;top:%dpx;%s", id,
                o.getint("xs"), o.getint("ys"), o.getint("x"), o.getint("y"), std::string(hiddenof(o)).c_str());
        // Both formats take the same arguments in the same order. The line is drawn by the bottom
        // border, and its thickness is "ys".
        appendf(out, o.getint("dashed") ? "border-bottom-style:dashed;border-color:#%06x;border-width:%dpx;"
                                        : "border-bottom-style:solid;border-color:#%06x;border-width:%dpx;",
                unsigned(o.getint("color")), o.getint("ys"));
        out += "\" ></div>";
        break;
    case woimagebutton:
        // Sends the click's position within the picture, as "imgbtn_NAME:x,y", by subtracting the
        // element's offset and adding the scroll position.
        appendf(out,
                "<input type=\"image\" id=\"%s\" onclick=\"get3('imgbtn_%s:'+(event.clientX-document.getElementById('%s')"
                ".offsetLeft+getscrollx(document.getElementById('%s')))+','+(event.clientY-document.getElementById('%s')"
                ".offsetTop+getscrolly(document.getElementById('%s'))));\" style=\"position:relative;\" src=\"",
                id, o.name.c_str(), id, id, id, id);
        out += o.gettext("image") + "\"></input>";
        break;
    }
    // Set last, because folderhtml uses it to recognise the first rendering.
    o.rendered = true;
}

}  // namespace velt
