// UI objects of a page: one webobject per object declared in a template, with named
// fields, pending commands for the browser and a pending application event. The tree of a
// session's page hangs from the root object "body" (see webpage.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

enum webobjecttype {
    wotext = 1,
    wobutton = 2,
    wolineinput = 3,
    wocheckbox = 4,
    woradio = 5,
    wolistbox = 6,
    woimage = 7,
    wospan = 8,
    wofolder = 9,
    woslider = 10,
    wocolordialog = 11,
    woiframe = 12,
    wofileupload = 13,
    woshape = 14,
    woprogressbar = 15,
    wovprogressbar = 16,
    wohline = 17,
    woimagebutton = 18,
};

// Commands queued on an object until the next reply turns them into update records.
enum webcommand {
    cmdcontent = 1,
    cmdshow = 2,
    cmdhide = 3,
    cmdcreate = 4,
    cmdpressed = 5,
    cmdreleased = 6,
    cmdinputvalue = 7,
    cmdcheck = 8,
    cmdentries = 9,
    cmdindex = 10,
    cmdimage = 11,
    cmdenable = 12,
    cmdlabel = 13,
    cmdlabeltext = 14,
    cmdknob = 15,
    cmdfocus = 16,
    cmdcolorpicture = 17,
    cmdcolorhex = 18,
    cmdiframesrc = 19,
    cmdraster = 20,
    cmdpicturefile = 21,
    cmdwidth = 22,
    cmdshapepicture = 24,
    cmdshapegeometry = 25,
    cmdshapecolour = 26,
    cmdbackground = 27,
};

constexpr size_t webobjectnamewidth = 63;
constexpr size_t webfieldnamewidth = 30;
constexpr size_t maxwebcommands = 40;
constexpr size_t picturefilewidth = 199;

// Bits of webobject::pictures.
constexpr uint32_t picturenormal = 1, picturepressed = 2, picturemouseover = 4;

struct webfield {
    std::string name;
    std::string text;
    int value = 0;
};

class webobject {
public:
    webobject();
    ~webobject();
    webobject(const webobject&) = delete;
    webobject& operator=(const webobject&) = delete;

    std::vector<std::unique_ptr<webobject>> children;
    std::string name;
    std::vector<webfield> fields;
    uint32_t pictures = 0;
    uint32_t colour = 0;
    int browser = 0;
    int browserversion = 0;
    // Pictures handed over by handlers as PNG bytes, waiting to be sent; empty = free slot.
    std::vector<std::string> rasters;
    int type = 0;
    std::vector<std::pair<int, int>> commands;
    std::string id;
    std::string parentid;
    bool rendered = false;
    bool loaded = false;
    int event = 0;
    bool hidden = false;
    std::string_view upload;  // bytes of the request that carried a file upload
    std::string picturefile;

    // Fields. Setting a text leaves the integer and the other way round.
    bool settext(std::string_view field, std::string_view text);  // unchanged values are not rewritten
    bool setint(std::string_view field, int value);
    int getint(std::string_view field, int fallback = 0) const;
    std::string gettext(std::string_view field, size_t limit = std::string::npos) const;
    bool has(std::string_view field) const;
    void remove(std::string_view field);
    const webfield* field(std::string_view name) const;

    void queue(int command, int argument = 0);

    // Stores a name or id, logging and cutting one that is too long.
    void setname(std::string_view n);
    void setid(std::string_view i);

    // Names are compared as stored: a name longer than the width finds the object it declared.
    webobject* child(std::string_view childname);

private:
    webfield* findfield(std::string_view name);
    webfield* addfield(std::string_view name);
};

// A name as an object stores it (cut to webobjectnamewidth).
inline std::string_view storedname(std::string_view n) { return n.substr(0, webobjectnamewidth); }

// Id prefix of a type ("div" for text objects, "button", "lineinput", ...).
std::string_view idprefix(int type);

// The name of a radio button's group: its name cut at its last "_".
std::string_view radiogroup(std::string_view name);

}  // namespace velt
