// Replies of a session: the whole page on its first request, then update replies with the
// records of every queued command ("code", records, "999@").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

class webpage;
class webobject;

// Under the page's lock: the whole page when it has not been sent yet (then marks it
// sent), else an update reply: the body, the head is the session layer's (pagehead).
std::string buildreply(webpage& page, std::string_view sessionid, std::string_view title,
                       uint32_t timerinterval);

// The records of one object's queued commands (the queue is emptied).
void appendcommandrecords(webpage& page, webobject& object, std::string& out);

// The body "code" + "23$index.cgi?language=%s@999@\r\n".
std::string languagereloadreply(std::string_view code);

}  // namespace velt
