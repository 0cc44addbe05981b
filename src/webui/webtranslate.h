// The translation store: up to 20 languages (slot 0 is German, the source language), each
// a list of German source texts and their translations, loaded from and saved to language
// files in the data folder. Texts between "|" marks are translated line by line; unknown
// texts are added to every language file with an empty translation.
// Every operation takes the store's lock.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt {

class websession;

// Lets the source index be searched with a string_view, without a copy per look-up.
struct textkeyhash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

constexpr int maxlanguages = 20;
constexpr size_t maxmarkedtext = 1000;
constexpr size_t languagefilelinemax = 9999;

struct languageentry {
    bool used = false;  // false = a free (deleted or never used) entry
    std::string source;
    std::string translation;
};

struct languageslot {
    std::string code;  // empty = unused
    bool hasflag = false;
    int flagwidth = 0;
    int flagheight = 0;
    std::vector<languageentry> entries;  // changed only through add() and remove(): `bysource` follows them
    std::string filepath;

    int find(std::string_view source) const;
    // Adds at the first free entry from `from` on; returns the index.
    int add(std::string_view source, std::string_view translation, size_t from = 0);
    // Frees an entry (its number stays, as a gap).
    void remove(size_t index);

private:
    // Source text -> entry number, so that loading and translating are not a scan per text.
    std::unordered_map<std::string, int, textkeyhash, std::equal_to<>> bysource;
};

class webtranslate {
public:
    // Loads the embedded languages and the files of earlier builds (once per process). With
    // `copyfiles` each embedded language missing from the data folder is copied there first and
    // older files are merged into this build's; without, the data folder's file is read where
    // there is one and the embedded text otherwise, and nothing is written.
    void loadall(bool copyfiles = true);
    int languageindex(std::string_view code);
    void setdefaultlanguage(std::string_view code);
    std::string defaultlanguage();

    // Rewrites one line: marked texts translated for language index L, "||" to "|".
    void translateline(std::string& line, int language);
    // A whole reply: lines inside script blocks pass unchanged; lines are joined with CR LF.
    void translatereply(std::string& reply, int language);

    std::string languagebuttontable();
    std::string translationpagecontent();
    void seteditlanguage(std::string_view code);
    void applytranslationpage(websession& session);
    void deleteentry(int index);
    void setentry(int index, std::string_view text);
    bool savelanguage(int slot);
    void saveall();

    // The file name of a language for this build.
    static std::string languagefilename(std::string_view code);

    // For tests: the slot of a code (copy), or an empty slot.
    languageslot slot(std::string_view code);
    void reset();

private:
    // fallback: the text to read when the file cannot be (a data folder that is full or read-only).
    bool loadfile(const std::string& path, std::string_view code, bool append,
                  std::optional<std::string> fallback = std::nullopt);
    int slotof(std::string_view code) const;
    bool savelocked(int slot);
    int indexlocked(std::string_view code) const;

    std::recursive_mutex lock_;
    std::string defaultlanguage_;
    std::string editlanguage_;
    languageslot slots_[maxlanguages];
    bool loaded_ = false;
};

// The process-wide store.
webtranslate& translations();

// First request of a session: the language from the request (or the default language).
void setsessionlanguage(websession& session, std::string_view language, bool named);
// A language button: the session reloads in that language when it changes.
void languagebutton(websession& session, std::string_view code);
// The language buttons as template text.
std::string languagebuttontable();

}  // namespace velt
