// Turning a page's object tree into HTML: template text with its "#" tokens, the declaring
// of objects from tokens, and each object kind's HTML. Update records are in webupdate.h,
// the whole page and its script in webreply.h.
#pragma once

#include <string>
#include <string_view>

namespace velt {

class webpage;
class webobject;

// Program version and build stamp as the templates and language files show them.
std::string_view builddatetext();  // "May 22 2018" form
std::string_view buildtimetext();  // "11:31:06" form

// Renders the "html" field of a type-1 object as template text into out, declaring and
// rendering child objects; the field is removed afterwards.
void rendercontent(webpage& page, webobject& object, std::string& out);

// Declares (or declares again) the object of a token such as "button_ok,OK,xs=80" inside
// parent, reports event 3 and renders the object's HTML into out.
void declareobject(webpage& page, webobject& parent, std::string_view token, std::string& out);

// The object's own HTML (with its content for text objects); marks it rendered.
void renderobject(webpage& page, webobject& object, std::string& out);

// Knob position of a slider in pixels, and the value (0..1000) of a knob position.
int sliderknob(const webobject& slider);
int slidervalue(const webobject& slider, int x);

}  // namespace velt
