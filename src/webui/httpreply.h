// What the web server sends back: the reply record between the handlers and the sender, its
// head as a structure (status and fields) that is written once, when the reply leaves and
// whether the connection stays is known, the content types by file name and the standard
// replies (a file's, the 404, the error statuses, the session layer's).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/filesend.h"

namespace velt {

// One entry of a head. Fixed lines are texts that live as long as the program; the length,
// the connection and the times are written from the reply when the head is written.
enum class headfield : uint8_t {
    lines,         // `text` as it is: whole "Name: value\r\n" lines
    length,        // "Content-Length: <body length>"
    paddedlength,  // the same, padded with spaces to the width the session layer's replies have
    connection,    // "Connection: keep-alive" when the connection stays, else "Connection: close"
    date,          // "Date: <now>"
    expires,       // "Expires: <now and 30 days>"
};

// A reply's head: the status line's code and reason, then its fields in wire order.
struct httphead {
    struct field {
        headfield kind = headfield::lines;
        std::string_view text;
    };
    static constexpr size_t maxfields = 8;

    int status = 0;  // 0: no head at all (the body is the whole answer and the connection closes)
    std::string_view reason;
    std::array<field, maxfields> fields{};
    size_t count = 0;
    // Whole "Name: value\r\n" lines made for this reply (a Retry-After, a cursor), written
    // after the fields.
    std::string ownedlines;

    httphead() = default;
    httphead(int code, std::string_view why) : status(code), reason(why) {}
    // Appends an entry (the texts of fixed lines must outlive the head).
    httphead& add(headfield kind, std::string_view text = {});
    // Whether the head tells its length and its connection, which a kept connection needs.
    bool keepable() const;
};

// A reply for one connection. The sender writes the head, the body in memory, then the
// opened file or the memory block. The server decides whether the connection stays.
struct httpreply {
    httphead head;
    std::string body;  // bytes in memory right behind the head
    std::string file;  // the path of `source`, for the log
    // A large file, opened by the request thread; the listener sends it straight from it.
    std::shared_ptr<const platform::sendablefile> source;
    // Bytes owned by the reply (loaded archive members, copies of memfiles, made pictures).
    std::shared_ptr<const std::string> ownedblock;
    // Bytes that outlive every send (the embedded file table).
    std::string_view staticblock;

    bool empty() const { return head.status == 0 && body.empty() && !source && !ownedblock && staticblock.empty(); }
    std::string_view block() const { return ownedblock ? std::string_view(*ownedblock) : staticblock; }
    // What follows the head.
    uint64_t bodylength() const { return body.size() + (source ? source->status().size : block().size()); }
};

// Appends the head for a body of that length: "HTTP/1.1" and "Connection: keep-alive" when the
// connection stays, "HTTP/1.0" and "Connection: close" when it closes.
void writehead(const httphead& head, uint64_t length, bool keep, std::string& out);

// Appends the head and the body; then the memory block too when it is at most `joinblock`
// bytes (the reply lets go of it), so that all of it can leave in one write.
void writereply(httpreply& reply, bool keep, size_t joinblock, std::string& out);

// The reply's bytes as one text (head, body, memory block; not an opened file's bytes).
std::string replybytes(httpreply reply, bool keep = false);

// "Content-Type: ...\r\n" (and for ".csv" the attachment line) for a file name.
std::string_view contenttypeline(std::string_view name);

// The head of a file of that name: "200 OK", server, type, length, connection, date, expiry.
httphead filehead(std::string_view name);
// That head as written for a closing connection, for a file of that length.
std::string generateheader(std::string_view name, uint64_t length);

// The complete 404 reply for a path (logs "404 file not found: %s"); the path is shown
// escaped and on one line.
httpreply notfoundreply(std::string_view path);

// A short error reply ("431 Request Header Fields Too Large" and the like) after which the
// connection closes.
httpreply statusreply(int code);

// The header lines every reply carries: "X-Content-Type-Options: nosniff" and the
// Content-Security-Policy line.
extern const std::string_view securityheaderlines;

// The head of page and update replies.
httphead pagehead();
// The head of the immediate answer to a timer poll while another request of its session runs.
httphead extratimerhead();
// A page or update reply with that body.
httpreply pagereply(std::string body);

// The classic asctime form without its line end: "Thu Dec 17 16:39:30 2026".
std::string asctimetext(int64_t unixseconds);

}  // namespace velt
