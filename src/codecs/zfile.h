// zfile: reader of the packed archive resources.zfile beside the program.
//
// Members follow each other without file header or index:
//   0    124 bytes  name, NUL-terminated, lower case (lookups compare exactly)
//   124  u32 LE     unpacked size
//   128  u32 LE     stored size (the bytes that follow)
//   132  ...        a packed stream, or the file as it is for already-compressed extensions
// One object is shared by the HTTP request threads; the file position is shared, so every
// lookup and load runs under the object's mutex. A server that needs info and load of one
// member to agree holds lock() across both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codecs/zcodec.h"

namespace velt {

class zfile {
public:
    static constexpr std::size_t knamebytes = 124;
    static constexpr std::size_t kheaderbytes = 132;
    // Room a caller adds to info(name) for the destination of load().
    static constexpr std::size_t kloadslack = 1000;

    zfile() = default;
    ~zfile();
    zfile(const zfile&) = delete;
    zfile& operator=(const zfile&) = delete;

    // Opens the archive read-only; false (logged "error opening %s") leaves it closed, and
    // every lookup then finds nothing.
    bool open(const std::string& path);
    void reset();
    bool isopen() const;

    // Unpacked size of the member; 0 when absent or without an archive.
    std::uint32_t info(std::string_view name);
    // Copies the member's unpacked bytes into destination (sized info + kloadslack by the
    // caller); false when absent, unreadable or too big for the destination.
    bool load(std::string_view name, std::span<std::uint8_t> destination);
    // The member's unpacked bytes, or nullopt.
    std::optional<bytes> load(std::string_view name);

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

    // True when members of that name are kept as they are (already compressed formats).
    static bool isstoredasis(std::string_view name);

    // One member as it is written to an archive: the name lower-cased, the data packed unless
    // it is stored as it is. nullopt when the name does not fit.
    static std::optional<bytes> packmember(std::string_view name, std::span<const std::uint8_t> data);

private:
    struct member {
        std::uint32_t unpacked = 0;
        std::uint32_t stored = 0;
        long dataoffset = 0;
    };
    std::optional<member> find(std::string_view name);

    std::recursive_mutex mutex_;  // guards everything below
    std::FILE* file_ = nullptr;
    std::string path_;
    long size_ = 0;
};

// The program's archive, opened at start-up on "<program folder>/resources.zfile"; a missing
// archive just finds nothing.
zfile& resourcearchive();

}  // namespace velt
