/*
 * Keeps the translations of the web pages' texts in numbered language slots, loads and saves them
 * as text files, and replaces the texts marked with bars in outgoing replies. Slot 0 stands for
 * the source language "de" and gets no entries from loading; the other slots map each source text
 * to its translation. loadall fills the slots once, translatereply then sends each line outside
 * scripts through translateline, and a text not met before is entered untranslated and saved. The
 * translation page lists the entries of one language by their index, and applytranslationpage
 * reads its fields back by the same index. One lock guards the slots, and it must be recursive
 * because public methods call each other while holding it.
 */
#include "webui/webtranslate.h"

#include <algorithm>
#include <cstdio>

#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "webui/webenv.h"
#include "webui/webpage.h"
#include "webui/webrender.h"
#include "webui/webresources.h"
#include "webui/websession.h"

namespace velt {

namespace {

const logmodule log_{"webt"};

// Counted in characters, not bytes, so umlauts do not make a source complex sooner.
constexpr size_t complexsourcechars = 60;
constexpr size_t pngheaderscan = 1000;
constexpr size_t sessionlanguagewidth = 11;
constexpr size_t editlanguagewidth = 9;
constexpr size_t pagetextlimit = 999;

// Counts the bytes that do not continue a character (10xxxxxx). "ü" is C3 BC: C3 counts, BC is
// skipped, which makes one character.
size_t utf8chars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// Entries the "source=translation" line cannot hold go as a "#" pair: long sources, an "=" in
// either text, and a source that starts with "#", which a reader takes for the pair's first line.
bool iscomplex(const languageentry& e) {
    return utf8chars(e.source) > complexsourcechars || e.source.find('=') != std::string::npos ||
           e.translation.find('=') != std::string::npos || (!e.source.empty() && e.source[0] == '#');
}

// A marked text may carry a note after " //", which is part of the lookup key but is not shown.
// "Auf //Fenster" and "Auf //Datei" are thus two entries that can be translated differently, and
// both show "Auf" while untranslated.
std::string cutcomment(std::string s) {
    size_t c = s.find(" //");
    if (c != std::string::npos) s.resize(c);
    return s;
}

}  // namespace

int languageslot::find(std::string_view source) const {
    auto it = bysource.find(source);
    return it == bysource.end() ? -1 : it->second;
}

// Puts the pair into the first unused entry at or after `from`, growing the list if there is none,
// and returns its index. Entries of removed texts are reused this way. The list may move in
// memory, so references to entries do not outlive a call.
int languageslot::add(std::string_view source, std::string_view translation, size_t from) {
    size_t i = from;
    while (i < entries.size() && entries[i].used) ++i;
    if (i >= entries.size()) entries.resize(i + 1);
    entries[i] = languageentry{true, std::string(source), std::string(translation)};
    // try_emplace leaves an existing key alone, so with duplicate sources the lookup keeps giving
    // the entry that was indexed first.
    bysource.try_emplace(entries[i].source, int(i));
    return int(i);
}

// Empties the entry but leaves its place in the list, so the indexes of the others stay valid; the
// translation page's field names depend on that.
void languageslot::remove(size_t index) {
    if (index >= entries.size() || !entries[index].used) return;
    // The text is taken out before the entry is cleared, because the index lookup below still
    // needs it.
    const std::string source = std::move(entries[index].source);
    entries[index] = languageentry{};
    auto it = bysource.find(source);
    // The index points to another entry of the same text, so this one was a hidden duplicate and
    // the index stays as it is.
    if (it == bysource.end() || it->second != int(index)) return;
    bysource.erase(it);
    for (size_t i = 0; i < entries.size(); ++i)  // a later entry of the same text takes its place
        if (entries[i].used && entries[i].source == source) {
            bysource.emplace(source, int(i));
            break;
        }
}

webtranslate& translations() {
    static webtranslate store;
    return store;
}

// The build's date and time are part of the name, so another build looks for a file of its own.
// loadall finds the files of other builds by the part before the stamp.
std::string webtranslate::languagefilename(std::string_view code) {
    std::string name = "lang_" + std::string(code) + "_" + std::string(builddatetext()) + "_" +
                       std::string(buildtimetext());
    return webappdatadir() + "/" + safename(name, false) + ".txt";
}

// Makes the next loadall read everything again. The default language is kept.
void webtranslate::reset() {
    std::lock_guard g(lock_);
    for (languageslot& s : slots_) s = languageslot{};
    editlanguage_.clear();
    loaded_ = false;
}

// Returns -1 for a code without a slot. Free slots have an empty code, so an empty code finds none
// of them. The caller holds lock_.
int webtranslate::slotof(std::string_view code) const {
    for (int i = 0; i < maxlanguages; ++i)
        if (!slots_[i].code.empty() && slots_[i].code == code) return i;
    return -1;
}

// An unknown code falls back to "en", and without that to slot 0, so the result is always a valid
// slot index.
int webtranslate::indexlocked(std::string_view code) const {
    int i = slotof(code);
    if (i >= 0) return i;
    i = slotof("en");
    return i >= 0 ? i : 0;
}

int webtranslate::languageindex(std::string_view code) {
    std::lock_guard g(lock_);
    return indexlocked(code);
}

void webtranslate::setdefaultlanguage(std::string_view code) {
    std::lock_guard g(lock_);
    defaultlanguage_ = std::string(code.substr(0, editlanguagewidth));
}

std::string webtranslate::defaultlanguage() {
    std::lock_guard g(lock_);
    return defaultlanguage_;
}

// Without `append` it claims the first free slot for the code and reads the file, or the fallback
// text if the file cannot be loaded. With `append` it adds to the slot the code already has, and
// sources already there keep their translation. False means that no slot was found or free; a
// missing text still gives true, with an empty slot. The caller holds lock_.
bool webtranslate::loadfile(const std::string& path, std::string_view code, bool append,
                            std::optional<std::string> fallback) {
    int s = -1;
    // Where the search for an unused entry starts. It moves past each added entry, so a long file
    // is not searched from the beginning for every line.
    size_t from = 0;
    if (append) {
        s = slotof(code);
        if (s < 0) return false;
        while (from < slots_[s].entries.size() && slots_[s].entries[from].used) ++from;
    } else {
        for (int i = 0; i < maxlanguages && s < 0; ++i)
            if (slots_[i].code.empty()) s = i;
        if (s < 0) {
            std::string c(code);
            log_("could not load %s, too many languages!!", c.c_str());
            return false;
        }
        slots_[s].code = std::string(code);
        slots_[s].hasflag = webresourceexists("lang_" + std::string(code) + ".png");
        slots_[s].filepath = path;
    }
    languageslot& slot = slots_[s];
    auto text = loadwebfile(path);
    if (!text) text = std::move(fallback);
    int pairs = 0;
    if (text) {
        std::string pending;
        bool havepending = false;
        auto read = [&](std::string_view line) {
            // A text cannot end in CR: the file's lines end in CR LF, and a saved "x\r" would
            // come back one CR shorter each time.
            while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The line after a "#" source is its translation whatever it holds, so this test comes
            // before those for empty lines and "#". An empty line here means an empty translation.
            if (havepending) {
                havepending = false;
                ++pairs;
                std::string tr(line.size() > 4 ? line.substr(4) : std::string_view());
                if (slot.find(pending) < 0) from = size_t(slot.add(pending, tr, from)) + 1;
                return;
            }
            if (line.empty()) return;
            if (line[0] == '#') {
                // Drops the four characters of "#de:"; the source then waits for the next line.
                pending = std::string(line.size() > 4 ? line.substr(4) : std::string_view());
                havepending = true;
                return;
            }
            // The first "=" divides the line: "Ja=Yes" gives the source "Ja" and the translation
            // "Yes".
            size_t eq = line.find('=');
            if (eq == std::string_view::npos) return;
            ++pairs;
            std::string_view src = line.substr(0, eq);
            if (slot.find(src) < 0) from = size_t(slot.add(src, line.substr(eq + 1), from)) + 1;
        };
        for (std::string_view line : textlines(*text)) read(line.substr(0, languagefilelinemax));
    }
    if (!append) {
        std::string c(code);
        log_("loaded language %s %d entries", c.c_str(), pairs);
    }
    return true;
}

void webtranslate::loadall(bool copyfiles) {
    std::lock_guard g(lock_);
    if (loaded_) return;
    // Set before the work, so later calls return at once until reset() clears it.
    loaded_ = true;
    uint32_t started = webmsnow();
    // Must come before any loadfile, which takes the first free slot: slot 0 has to be "de", since
    // translateline leaves the texts of language 0 as they are.
    slots_[0] = languageslot{};
    slots_[0].code = "de";
    slots_[0].hasflag = webresourceexists("lang_de.png");
    int count = 0;
    for (const std::string& name : webresourcenames()) {
        if (!startswith(name, "lang_") || !endswith(name, ".txt")) continue;
        ++count;
        std::string code = name.substr(5);
        // "lang_en.txt" has become "en.txt" and is cut to "en". The ".txt" tested above guarantees
        // that a dot is found.
        code.resize(code.find('.'));
        if (slotof(code) >= 0) continue;  // a registered file shadows the embedded one
        std::string file = languagefilename(code);
        std::optional<std::string> embedded = webtextresource(name);
        if (!copyfiles) {
            loadfile(file, code, false, std::move(embedded));
            continue;
        }
        if (!webfileexists(file)) {
            savewebfile(file, embedded.value_or(std::string()));
            log_("copy %s", name.c_str());
        }
        // The texts stay translated when the copy could not be written.
        loadfile(file, code, false, std::move(embedded));
        bool merged = false;
        // Files of other builds give the sources the current file lacks, such as texts entered
        // while a program ran, and are then deleted. The merged slot is written once after the
        // loop.
        for (const std::string& old : findwebfiles(webappdatadir(), "lang_" + code + "_", ".txt")) {
            // Compared without regard to case, so the current file is not taken for an old one and
            // deleted when the directory spells its name differently.
            if (lowercopy(old) == lowercopy(file)) continue;
            log_("old lang file %s", old.c_str());
            loadfile(old, code, true);
            deletewebfile(old);
            merged = true;
        }
        if (merged) savelocked(slotof(code));
    }
    for (languageslot& s : slots_) {
        if (!s.hasflag) continue;
        auto png = webstoredresource("lang_" + s.code + ".png");
        if (!png) {
            s.hasflag = false;
            continue;
        }
        // In a PNG the four-byte width follows the name "IHDR" and the four-byte height follows
        // that, high byte first. Only the low two bytes of each are read: a width of 00 00 00 18
        // gives 0 << 8 | 0x18 = 24. The size test keeps the last byte read, at + 11, inside the
        // data.
        size_t at = png->substr(0, pngheaderscan).find("IHDR");
        if (at == std::string_view::npos || at + 12 > png->size()) continue;
        auto b = [&](size_t i) { return int((unsigned char)(*png)[at + i]); };
        s.flagwidth = b(6) << 8 | b(7);
        s.flagheight = b(10) << 8 | b(11);
    }
    log_("loaded %d langfiles %ums", count, webmsnow() - started);
}

// Writes a slot to its file; slot 0, the source language, is refused, as are free slots and the -1
// of slotof. The caller holds lock_.
bool webtranslate::savelocked(int s) {
    if (s <= 0 || s >= maxlanguages || slots_[s].code.empty()) return false;
    const languageslot& slot = slots_[s];
    // Written in this order: translated lines, translated "#" pairs, untranslated lines,
    // untranslated "#" pairs. Texts still to be translated thus stand together at the end.
    std::string groups[4];
    for (const languageentry& e : slot.entries) {
        if (!e.used) continue;
        bool translated = !e.translation.empty();
        if (!iscomplex(e)) groups[translated ? 0 : 2] += e.source + "=" + e.translation + "\n";
        else groups[translated ? 1 : 3] += "#de:" + e.source + "\n#" + slot.code + ":" + e.translation + "\n";
    }
    // The blank line closes a block of "#" pairs. loadfile skips it, because each pair is complete
    // by then.
    std::string out = groups[0] + groups[1] + (groups[1].empty() ? "" : "\n") + groups[2] + groups[3] +
                      (groups[3].empty() ? "" : "\n");
    return savewebfile(slot.filepath, out);
}

bool webtranslate::savelanguage(int s) {
    std::lock_guard g(lock_);
    return savelocked(s);
}

void webtranslate::saveall() {
    std::lock_guard g(lock_);
    for (int i = 1; i < maxlanguages; ++i)
        if (!slots_[i].code.empty()) savelocked(i);
}

// Replaces each text between two bars by its translation, and a double bar by one bar. With "Ja"
// translated as "Yes", "|Ja|: a||b" becomes "Yes: a|b". Without a translation the source text
// itself is shown. A marked text must begin and end on the same line.
void webtranslate::translateline(std::string& line, int language) {
    if (line.find('|') == std::string::npos) return;
    std::lock_guard g(lock_);
    std::string out;
    out.reserve(line.size());
    std::string marked;
    bool inside = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Tested before the single bar, so two bars in a row are one literal bar, inside a marked
        // text too, and an empty text cannot be marked.
        if (c == '|' && i + 1 < line.size() && line[i + 1] == '|') {
            if (inside) marked.push_back('|');
            else out.push_back('|');
            ++i;
            continue;
        }
        if (c == '|' && !inside) {
            inside = true;
            marked.clear();
            continue;
        }
        if (c == '|') {
            inside = false;
            std::string result = marked;
            if (language > 0 && language < maxlanguages && !slots_[language].code.empty()) {
                languageslot& slot = slots_[language];
                int at = slot.find(marked);
                if (at >= 0) {
                    if (!slot.entries[size_t(at)].translation.empty()) result = slot.entries[size_t(at)].translation;
                } else {
                    // A text met for the first time is entered without a translation and saved at
                    // once, so it appears on the translation page and in the file.
                    slot.add(marked, "");
                    savelocked(language);
                    log_("added \"%s\" to %s", marked.c_str(), slot.code.c_str());
                    for (int o = 1; o < maxlanguages; ++o) {
                        if (o == language || slots_[o].code.empty()) continue;
                        if (slots_[o].find(marked) >= 0) break;
                        slots_[o].add(marked, "");
                        savelocked(o);
                        log_("added \"%s\" to %s", marked.c_str(), slots_[o].code.c_str());
                    }
                }
            }
            // The note is cut only now, after the lookup with the full text. It is cut from a
            // translation as well.
            out += cutcomment(result);
            continue;
        }
        if (inside) {
            marked.push_back(c);
            if (marked.size() > maxmarkedtext) {
                log_("error! %s", marked.c_str());
                marked.clear();
            }
        } else {
            out.push_back(c);
        }
    }
    line = std::move(out);
}

// Translates a reply line by line and ends every line with CR LF, whatever it had before.
void webtranslate::translatereply(std::string& reply, int language) {
    std::string out;
    out.reserve(reply.size() + reply.size() / 16);
    bool script = false;
    for (std::string_view view : textlines(reply)) {
        std::string line(view);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.find("<script type=") != std::string::npos) script = true;
        else if (line.find("</script") != std::string::npos) script = false;
        // Script lines pass unchanged, since "|" and "||" are operators there and would be taken
        // for marks.
        if (!script && !line.empty()) translateline(line, language);
        out += line;
        out += "\r\n";
    }
    reply = std::move(out);
}

// Builds a row with one button per language, "de" included: the flag with its size where there is
// one, else the code as a link.
std::string webtranslate::languagebuttontable() {
    std::lock_guard g(lock_);
    std::string out = "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr>";
    for (const languageslot& s : slots_) {
        if (s.code.empty()) continue;
        const char* c = s.code.c_str();
        char line[300];
        out += "<td>";
        if (s.hasflag)
            std::snprintf(line, sizeof line, "#button_lang_%s,,img=lang_%s.png,xs=%d,ys=%d,tooltip=%s\r\n", c, c,
                          s.flagwidth, s.flagheight, c);
        else
            std::snprintf(line, sizeof line, "#button_lang_%s,%s,xs=20,linkstyle\r\n", c, c);
        // Tokens must stand on lines of their own.
        out += "\n";
        out += line;
        out += "</td><td>&#160;</td>";
    }
    out += "</tr></table>";
    return out;
}

void webtranslate::seteditlanguage(std::string_view code) {
    std::lock_guard g(lock_);
    editlanguage_ = std::string(code.substr(0, editlanguagewidth));
}

// Builds the page for the language being edited, "en" if none was chosen. An unknown language
// gives the choice of languages and the button without a table.
std::string webtranslate::translationpagecontent() {
    std::lock_guard g(lock_);
    if (editlanguage_.empty()) editlanguage_ = "en";
    std::string out;
    for (int i = 1; i < maxlanguages; ++i)
        if (!slots_[i].code.empty()) out += "#radio_translatelanguage_" + slots_[i].code + "," + slots_[i].code + "\n";
    out += "\n#button_translateok,ok and reload,xs=100\n";
    int s = slotof(editlanguage_);
    if (s < 0) return out;
    const languageslot& slot = slots_[s];
    // Keeps what follows the last "/". Without one, rfind gives npos, and npos + 1 is 0, so the
    // whole path stays.
    std::string file = slot.filepath.substr(slot.filepath.rfind('/') + 1);
    out += "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"" + file + "\" target=\"_blank\">file " + slot.code + "</a>";
    out += "<br>\n";
    out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n";
    bool english = editlanguage_ == "en";
    const languageslot& first = slots_[1];
    for (size_t i = 0; i < slot.entries.size(); ++i) {
        const languageentry& e = slot.entries[i];
        if (!e.used) continue;
        out += "<tr><td valign=\"top\">";
        if (e.translation.empty()) out += "<font color=\"#ff0000\">";
        // Splits the source into text and note for two columns: "Auf //Fenster" shows "Auf" and
        // "Fenster". Without a note substr takes everything up to the end.
        size_t c = e.source.find(" //");
        out += e.source.substr(0, c);
        out += "</td><td valign=\"top\">\n";
        out += (c == std::string::npos ? std::string("&nbsp;") : e.source.substr(c + 3)) + "\n";
        out += "</td><td valign=\"top\">\n";
        // Other languages get an extra column with the translation from slot 1 as a help.
        if (!english) {
            int f = first.find(e.source);
            std::string t = f >= 0 ? first.entries[size_t(f)].translation : std::string();
            out += (t.empty() ? std::string("&nbsp;") : t) + "\n";
            out += "</td><td valign=\"top\">\n";
        }
        // The entry's index is in the field names, and applytranslationpage finds the entry by it.
        // Unused entries are skipped but still counted.
        out += "#lineinput_translate_" + editlanguage_ + "_" + std::to_string(i) + ",xs=300";
        if (!e.translation.empty()) out += ",text=" + e.translation;
        out += "\n";
        out += "</td><td valign=\"top\">\n";
        out += "#checkbox_deltranslateentry_" + editlanguage_ + "_" + std::to_string(i) + ",delete entry\r\n";
        out += "</td></tr>\n";
    }
    out += "</table>\n";
    return out;
}

// Changes the slot in memory only; an index out of range is ignored.
void webtranslate::deleteentry(int index) {
    std::lock_guard g(lock_);
    int s = slotof(editlanguage_.empty() ? "en" : editlanguage_);
    if (s < 0 || index < 0 || size_t(index) >= slots_[s].entries.size()) return;
    slots_[s].remove(size_t(index));
}

void webtranslate::setentry(int index, std::string_view text) {
    std::lock_guard g(lock_);
    int s = slotof(editlanguage_.empty() ? "en" : editlanguage_);
    if (s < 0 || index < 0 || size_t(index) >= slots_[s].entries.size()) return;
    languageentry& e = slots_[s].entries[size_t(index)];
    // A row whose delete box was ticked is already unused here, so its text does not bring the
    // entry back.
    if (!e.used) return;
    if (e.translation != text) e.translation = std::string(text);
}

// Takes over the fields of the translation page, deletions first and then texts, and saves the
// languages once at the end. The count is taken before and stays right, because removing an entry
// does not shorten the list.
void webtranslate::applytranslationpage(websession& session) {
    std::lock_guard g(lock_);
    std::string lang = editlanguage_.empty() ? "en" : editlanguage_;
    int s = slotof(lang);
    size_t count = s < 0 ? 0 : slots_[s].entries.size();
    // Every row of the page, deleted entries leaving gaps in the numbering included.
    for (size_t i = 0; i < count; ++i) {
        webobject* box = session.page.first("deltranslateentry_" + lang + "_" + std::to_string(i));
        if (box && box->getint("value")) deleteentry(int(i));
    }
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        // Entries without a field on the page, such as unused ones, are left alone.
        if (!session.page.exists("translate_" + lang + "_" + std::to_string(i))) continue;
        session.page.gettext("translate_" + lang + "_" + std::to_string(i), text, pagetextlimit);
        // An emptied field changes nothing, so a translation is removed by deleting its entry.
        if (!text.empty()) setentry(int(i), text);
    }
    saveall();
}

// Returns a copy, which the caller can read without the lock; an unknown code gives an empty slot.
languageslot webtranslate::slot(std::string_view code) {
    std::lock_guard g(lock_);
    int s = slotof(code);
    return s < 0 ? languageslot{} : slots_[s];
}

// A language the request named is used as it is. Otherwise a default other than "auto" replaces
// the one passed in.
void setsessionlanguage(websession& session, std::string_view language, bool named) {
    std::string text(language);
    std::string def = translations().defaultlanguage();
    if (!named && !def.empty() && def != "auto") text = def;
    session.language = text.substr(0, sessionlanguagewidth);
    session.languageindex = translations().languageindex(session.language);
}

void languagebutton(websession& session, std::string_view code) {
    bool had = !session.language.empty();
    int before = session.languageindex;
    session.language = std::string(code.substr(0, sessionlanguagewidth));
    session.languageindex = translations().languageindex(session.language);
    // Compares slots, not codes: two codes without a slot both fall back to the same one, and
    // changing between them needs no reload. A session that had no language yet is always marked.
    if (!had || session.languageindex != before) session.languagechangepending = true;
}

std::string languagebuttontable() { return translations().languagebuttontable(); }

}  // namespace velt
