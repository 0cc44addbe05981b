// The list of known TCP connections (process-wide, under its own lock) and its file
// "<appdatadir>/connections": one line "url,user,password,added,serial\n" per record, the
// password in the protected form of passwordbox.h. A record is found by its exact URL.
// A URL, user or serial that holds a comma, a line end, a '%', leading or trailing spaces or
// control characters is stored as "esc1_" and its bytes in %XX form (letters, digits and
// "-._~" as they are), so that every line keeps its five fields for older readers too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devicedata/passwordbox.h"

namespace velt {

constexpr size_t maxurlchars = 499;
constexpr size_t maxconnectionfieldchars = 99;

struct connectionrecord {
    std::string url;
    std::string user;
    std::string password;  // clear text in memory only
    // The stored field in protected form, written back as it is until the password changes:
    // a field this key cannot open (or no key) is kept, never dropped.
    std::string storedpassword;
    std::string serial;
    std::string devicename;
    uint32_t added = 0;  // minutes since day one when last saved from the connect inputs
    // Why the last connect to it failed (a translatable text); empty after one that succeeded.
    // Kept in memory only.
    std::string problem;
};

// One entry of the known-connection list as shown, with the URL of its record.
struct listedconnection {
    std::string entry;    // "%s \"%s\": %s" (serial, device name, URL), or the URL alone
    std::string url;
    std::string problem;  // why its last connect failed (translatable), or empty
};

struct credentials {
    std::string user;
    std::string password;
};

class connectionlist {
public:
    // Reads "<appdatadir>/connections" and the device names of the device folders; later
    // changes are written back to that file.
    void load(const std::string& appdatadir);

    void addorupdate(const std::string& url, const std::string& user, const std::string& password, uint32_t added);
    std::optional<credentials> lookup(const std::string& url);
    // The serial a connect to the URL found; the connect succeeded, so its problem is cleared.
    void setserial(const std::string& url, const std::string& serial);
    void setproblem(const std::string& url, const std::string& problem);
    void setcredentialsforserial(const std::string& serial, const std::string& user, const std::string& password);
    void setnameforserial(const std::string& serial, const std::string& name);
    bool remove(const std::string& url);

    // "%s \"%s\": %s\n" (serial, device name, URL) for every record with a serial, sorted;
    // a record without one is listed by its URL while the failure of its last connect is known.
    std::string listentries();
    // The same entries in the same order, each with its record's URL (so that a chosen entry
    // is resolved by its position, whatever colons the name or the URL hold).
    std::vector<listedconnection> listed();
    std::vector<connectionrecord> records();

private:
    void saveunlocked();
    connectionrecord* findunlocked(const std::string& url);

    // Guards everything below. A plain mutex (no call nests another), so that the thread
    // checker sees every hand-over.
    std::mutex lock_;
    std::vector<connectionrecord> records_;
    std::string appdatadir_;
    passwordbox box_;
};

// A text field as the file stores it (escaped when it needs to be) and back; the other record
// files of the data folder that name a connection (schedules, collection records) use it too.
std::string encodeconnectionfield(const std::string& text);
std::string decodeconnectionfield(const std::string& field);

// The process-wide list.
connectionlist& connections();

}  // namespace velt
