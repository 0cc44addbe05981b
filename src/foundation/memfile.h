// memfile store: in-memory files published under a name for the browser to fetch (reports,
// downloads, upload forms, pictures). One process-wide store of 20000 slots under one lock.
// Data are copied in and handed out as shared, immutable buffers, so a send in progress keeps
// its bytes even when the file is replaced or deleted meanwhile.
//
//   velt::memfiles().save("report_1.pdf", pdfbytes, 600000);   // expires after 10 minutes
//   if (auto d = velt::memfiles().data(name)) send(*d);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt {

class memfilestore {
public:
    static constexpr size_t maxfiles = 20000;
    static constexpr size_t maxname = 299;

    using bytes = std::shared_ptr<const std::string>;

    // Replaces a file of that name or takes a free slot; lifetime 0 = never expires.
    // Expired files are swept first. False when all slots are taken.
    bool save(std::string_view name, std::string_view data, uint32_t lifetimems = 0);
    bool exists(std::string_view name) const;
    uint32_t size(std::string_view name) const;  // 0 when absent
    bytes data(std::string_view name) const;     // null when absent
    bool remove(std::string_view name);
    // Deletes every file whose name begins with the prefix; returns how many.
    size_t delwildcard(std::string_view prefix);

    size_t count() const;
    uint64_t totalbytes() const;

private:
    struct file {
        std::string name;
        uint32_t created = 0;
        uint64_t expiry = 0;  // ms since start, 0 = never
        bytes data;
    };
    void sweep(uint64_t now);
    const file* findlocked(std::string_view name) const;
    void freeslot(size_t i);

    mutable std::mutex m_;
    std::vector<file> files_;  // an empty name marks a free slot
    std::unordered_map<std::string, size_t> index_;  // name -> slot
    std::set<size_t> freeslots_;                     // the lowest is taken first
    uint64_t total_ = 0;
};

memfilestore& memfiles();

}  // namespace velt
