// The one application handler that the web UI reports to. The application sets it once at
// start; the framework calls it from the request threads with the session's lock held (the
// extra-timer event 14 comes without that lock, see websession.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velt {

class websession;
class webobject;

enum webeventcode {
    evchanged = 1,       // an object's value was changed by the user
    evpressed = 2,       // a button or image button was pressed
    evcreated = 3,       // an object was declared by a template line, before it is rendered
    evtimer = 5,         // the page timer reached a cyclic object
    evfirstrequest = 7,  // the session's first request, after its templates were chosen
    evmenu = 8,          // a menu entry was chosen: name = page, second = view
    evextratimer = 14,   // a timer poll while another request of the session runs: append to reply
    evkey = 15,          // a key was pressed: name = key code text
    evdoubleclick = 16,  // a list box entry was double-clicked
    evlanguage = 17,     // the session's language changed: name = language code
    evsecondrequest = 18,  // the first poll after the page was shown
};

struct webevent {
    int code = 0;
    std::string_view name;
    std::string_view second;      // parent id for object events; the view for event 8
    std::string* reply = nullptr;  // event 14: the reply being built
    websession* session = nullptr;
    webobject* object = nullptr;
};

using webeventhandler = std::function<void(const webevent&)>;

// Set once at start, before the server serves; tests set their own.
void setwebeventhandler(webeventhandler handler);
void callwebevent(const webevent& e);

}  // namespace velt
