// What the web server sends back: reply records between handlers and the sender, the
// content types by file name, the 200 header, the 404 reply and replies whose length is
// filled in after the body was built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesend.h"

namespace velt {

// A reply for one connection. The sender writes text first, then the opened file, then the
// memory block. The server decides whether the connection stays afterwards.
struct httpreply {
    std::string text;
    std::string file;  // the path of `source`, for the log
    // A large file, opened by the request thread; the listener sends it straight from it.
    std::shared_ptr<const platform::sendablefile> source;
    // Bytes owned by the reply (loaded archive members, copies of memfiles, made pictures).
    std::shared_ptr<const std::string> ownedblock;
    // Bytes that outlive every send (the embedded file table).
    std::string_view staticblock;
    // The request is not complete yet: keep receiving.
    bool processing = false;

    bool empty() const { return text.empty() && !source && !ownedblock && staticblock.empty(); }
    std::string_view block() const { return ownedblock ? std::string_view(*ownedblock) : staticblock; }
};

// "Content-Type: ...\r\n" (and for ".csv" the attachment line) for a file name.
std::string_view contenttypeline(std::string_view name);

// "HTTP/1.0 200 OK" header for a file of that name and length.
std::string generateheader(std::string_view name, uint64_t length);

// The complete 404 reply for a path (logs "404 file not found: %s"); the path is shown
// escaped and on one line.
httpreply notfoundreply(std::string_view path);

// A short error reply ("HTTP/1.0 431 Request Header Fields Too Large" and the like) after
// which the connection closes.
httpreply statusreply(int code);

// The header lines every reply carries: "X-Content-Type-Options: nosniff" and the
// Content-Security-Policy line.
extern const std::string_view securityheaderlines;

// The header of replies whose body is generated afterwards.
constexpr std::string_view contentlengthplaceholder = "###contentlength###";
// Header of page and update replies.
extern const std::string_view updatereplyheader;
// Header of the immediate answer to a timer poll while another request of its session runs.
extern const std::string_view extratimerheader;

// Writes the body length over "###contentlength###", left-aligned and padded with spaces.
void fillcontentlength(std::string& reply);

// The classic asctime form without its line end: "Thu Dec 17 16:39:30 2026".
std::string asctimetext(int64_t unixseconds);

}  // namespace velt
