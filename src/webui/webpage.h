// A session's page: the object tree under "body", the reply being built, and the
// operations that page handlers use to read and change objects by name. Every operation
// acts on all objects of that name (a match's own children are not searched) unless it says
// "first match"; an unknown name does nothing. Changes to objects already sent to the
// browser queue commands that the next reply turns into update records.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webui/webobject.h"

namespace velt {

class websession;
class image;

constexpr size_t maxcachedimages = 200;

class webpage {
public:
    webpage();
    ~webpage();

    std::unique_ptr<webobject> body;  // root object, type 1, content = the frame template
    std::string output;
    int browser = 0;
    int browserversion = 0;
    uint32_t bgcolour = 0x000088;
    bool sent = false;
    std::string download;            // one file name the browser is told to fetch
    std::string pendinguploadreply;  // records of an upload, sent with the next poll
    std::vector<std::string> cachedimages;
    std::mutex lock;  // held while a reply is built
    websession* session = nullptr;

    // Handler operations.
    void settext(std::string_view name, std::string_view text);
    void setvalue(std::string_view name, int n);
    int getvalue(std::string_view name);
    bool gettext(std::string_view name, std::string& out, size_t limit = std::string::npos);
    void show(std::string_view name);
    void hide(std::string_view name);
    void enable(std::string_view name);
    void setentries(std::string_view name, std::string_view text);
    void clearentries(std::string_view name);
    void refreshentries(std::string_view name);
    void setindex(std::string_view name, int n);
    int getselection(std::string_view name, std::string& out);
    // The uploaded file's name ("/" for backslashes) and bytes, valid during the event only.
    std::string_view getupload(std::string_view name, std::string& filename);
    void setpicturefile(std::string_view name, std::string_view file);
    // A raster picture (0xAARRGGBB pixels, rows from the top) for image objects.
    void setpicture(std::string_view name, std::span<const uint32_t> pixels, int width, int height);
    void setpicture(std::string_view name, const image& picture);
    bool exists(std::string_view name);
    // Finds or creates the object under the named parent ("body" = root), sets its type
    // and a field, marks it loaded; creates it in the browser when the page was sent.
    void setcontent(std::string_view name, std::string_view parent, std::string_view field,
                    std::string_view text, int type);
    void setdownload(std::string_view file);

    // Adds a picture name for the browser to preload (each once, at most 200).
    void cacheimage(std::string_view name);

    // All objects of that name, in tree order (a match's children are not searched).
    std::vector<webobject*> find(std::string_view name);
    webobject* first(std::string_view name);
    // Every object of the tree, each before its children.
    std::vector<webobject*> all();

    void reset();
};

}  // namespace velt
