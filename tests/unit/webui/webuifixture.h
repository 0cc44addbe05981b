// A web server answering requests from memory (no sockets), with test templates and a
// handler that records every event and can run test code on chosen events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "support/tempfolder.h"
#include "webui/webevents.h"
#include "webui/webresources.h"
#include "webui/webserver.h"
#include "webui/websession.h"
#include "webui/webtranslate.h"

namespace velt {

// Holds its own strings, so a test can still read an event after the request that raised it is
// over.
struct recordedevent {
    int code;
    std::string name;
    std::string second;
};

// Tests derive from this to talk to a server through get, open and event, then look at the answer,
// at page and at events. A test that has to react during a request sets onevent beforehand.
class webuifixture : public ::testing::Test {
protected:
    // The order matters: the data folder and the resource table must be in place before loadall,
    // which takes the English entries from lang_en.txt.
    void SetUp() override {
        folder = std::make_unique<testsupport::tempfolder>();
        dir = folder->path();
        process().appdatadir = dir.string();
        clearwebresources();
        addwebresource("frame.txt", "<div>\n#object_menu\n</div>\n#object_page\n//#text_languages\n");
        addwebresource("menu.txt",
                       "#menu=home,|Start|\n#menu=memory,|Speicher|\n#submenu=memory:log,|Log|\n"
                       "#submenu=memory:btl,|Flaschen|\n#menu=help,|Hilfe|\n");
        addwebresource("page_home.txt", "#text_status,default=idle\n#button_go,Go\n");
        addwebresource("page_memory.txt", "#listbox_days\n");
        addwebresource("page_help_en.txt", "english help\n");
        addwebresource("lang_en.txt", "Start=Home\nSpeicher=Memory\n");
        translations().reset();
        translations().setdefaultlanguage("en");
        translations().loadall();
        // The handler captures this fixture, so TearDown has to unset it before the object goes
        // away.
        setwebeventhandler([this](const webevent& e) {
            events.push_back({e.code, std::string(e.name), std::string(e.second)});
            // The event is recorded first, so it is in the list even while the test's own code
            // runs.
            if (onevent) onevent(e);
        });
    }
    void TearDown() override {
        setwebeventhandler(nullptr);
        clearwebresources();
        translations().reset();
        folder.reset();
    }

    // The body of the answer to GET /<target> from a client address.
    std::string get(const std::string& target, const std::string& client = "127.0.0.1") {
        httprequest r = parserequest("GET /" + target + " HTTP/1.1\r\nHost: localhost\r\n"
                                     "User-Agent: Mozilla/5.0 Chrome/120.0 Safari/537.36\r\n\r\n",
                                     client);
        std::string t = replybytes(server.answer(r));
        // The first blank line ends the header; an answer without one is returned whole.
        size_t b = t.find("\r\n\r\n");
        return b == std::string::npos ? t : t.substr(b + 4);
    }
    // A new session's id from its whole page.
    std::string open(const std::string& args = "", const std::string& client = "127.0.0.1") {
        // Kept in the member so that tests can search the whole page after the call.
        page = get("index.cgi" + (args.empty() ? std::string() : "?" + args), client);
        size_t at = page.find("var sessionid='");
        if (at == std::string::npos) return {};
        // The searched text is 15 characters long, so this lands on the first character of the id.
        at += 15;
        return page.substr(at, page.find('\'', at) - at);
    }
    // The values go into the address unescaped, so they must not contain characters such as & or a
    // space.
    std::string event(const std::string& id, const std::string& w, const std::string& client = "127.0.0.1") {
        return get("index.cgi?sessionid=" + id + "&w=" + w + "&random=1", client);
    }
    bool saw(int code, const std::string& name) const {
        // Looks through everything recorded since the start of the test or the last
        // events.clear().
        for (const auto& e : events)
            if (e.code == code && e.name == name) return true;
        return false;
    }

    std::unique_ptr<testsupport::tempfolder> folder;
    std::filesystem::path dir;
    // Made anew for each test, so session counts start from zero.
    webserver server;
    std::vector<recordedevent> events;
    std::function<void(const webevent&)> onevent;
    std::string page;
};

}  // namespace velt
