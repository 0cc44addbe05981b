/*
 * Reads and builds a simple archive: members lie one after another, each a fixed-size header
 * (name, unpacked size, stored size) followed by its data. There is no index, so a lookup walks
 * the headers from the start of the file and leaves the file position on the data of the match,
 * from where loading reads on. The name's extension alone decides whether data is kept raw or
 * compressed, so packing and loading must apply the same test. The public operations that use the
 * shared file handle hold one mutex, and some call each other while holding it, so it has to be
 * recursive.
 */
#include "codecs/zfile.h"

#include <cstring>
#include <vector>

#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_{"zfil"};

// Changing this list changes how existing archives are read, since no header field records whether
// a member is compressed.
constexpr std::string_view kstoredextensions[] = {
    ".png", ".jpg", ".jpeg", ".gif", ".pdf", ".ppt", ".pps", ".ppsx", ".ppsm", ".pptm", ".pptx",
    ".avi", ".wmv", ".mov", ".mp4", ".3gp", ".doc", ".xls", ".docx", ".xlsx", ".odt", ".ods"};

// Each byte is widened before the shift, so a top byte of 0x80 or more cannot overflow a signed
// int. Bytes 10 27 00 00 give 0x2710, or 10000.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
}  // namespace

zfile::~zfile() { reset(); }

zfile& resourcearchive() {
    static zfile archive;
    return archive;
}

void zfile::reset() {
    std::lock_guard guard(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_.clear();
    size_ = 0;
}

bool zfile::isopen() const { return file_ != nullptr; }

bool zfile::open(const std::string& path) {
    std::lock_guard guard(mutex_);
    reset();
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    // The order matters: ftell() gives the file size only after the seek to the end, and neither
    // runs on a null handle.
    if (!file_ || std::fseek(file_, 0, SEEK_END) != 0 || (size_ = std::ftell(file_)) < 0) {
        log_("error opening %s", path.c_str());
        if (file_) std::fclose(file_);
        file_ = nullptr;
        size_ = 0;
        return false;
    }
    return true;
}

bool zfile::isstoredasis(std::string_view name) {
    for (std::string_view ext : kstoredextensions)
        if (name.ends_with(ext)) return true;
    return false;
}

std::optional<bytes> zfile::packmember(std::string_view name, std::span<const std::uint8_t> data) {
    // A name must be shorter than its field, which leaves room for a terminating zero.
    if (name.empty() || name.size() >= knamebytes || name.find('\0') != std::string_view::npos) {
        log_("error: member name %.*s does not fit", static_cast<int>(name.size()), name.data());
        return std::nullopt;
    }
    // Lowercased before the extension test, which is case-sensitive: "A.PNG" is stored raw as
    // "a.png". Lookups compare exactly, so callers must ask for the lowercase name.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bytes stored;
    if (!data.empty()) {
        if (isstoredasis(lower)) {
            stored.assign(data.begin(), data.end());
        } else {
            std::optional<bytes> packed = zcodec{}.compress(data, true);
            if (!packed) return std::nullopt;
            stored = std::move(*packed);
        }
    }
    if (data.size() > UINT32_MAX || stored.size() > UINT32_MAX) return std::nullopt;
    bytes out(kheaderbytes, 0);
    std::memcpy(out.data(), lower.data(), lower.size());
    auto put = [&](std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; i++) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(knamebytes, data.size());
    put(knamebytes + 4, stored.size());
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

// Callers must hold the mutex until they have finished reading, because the result relies on the
// current file position.
std::optional<zfile::member> zfile::find(std::string_view name) {
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) return std::nullopt;
    long offset = 0;
    for (;;) {
        std::uint8_t header[kheaderbytes];
        if (std::fread(header, 1, kheaderbytes, file_) < kheaderbytes) return std::nullopt;
        offset += static_cast<long>(kheaderbytes);
        const char* stored = reinterpret_cast<const char*>(header);
        std::string_view membername(stored, strnlen(stored, knamebytes - 1));
        member m{le32(header + knamebytes), le32(header + knamebytes + 4), offset};
        if (membername == name) return m;
        // Seeking past the end can succeed, so the walk stops here. With size 500, data at 300 and
        // 200 stored bytes, this was the last member.
        if (offset + static_cast<long>(m.stored) >= size_) return std::nullopt;
        if (std::fseek(file_, static_cast<long>(m.stored), SEEK_CUR) != 0) return std::nullopt;
        offset += static_cast<long>(m.stored);
    }
}

std::uint32_t zfile::info(std::string_view name) {
    std::lock_guard guard(mutex_);
    std::optional<member> m = find(name);
    return m ? m->unpacked : 0;
}

bool zfile::load(std::string_view name, std::span<std::uint8_t> destination) {
    std::lock_guard guard(mutex_);
    std::optional<member> m = find(name);
    if (!m) return false;
    // A stored size past the end of the file only gets what is there.
    std::size_t avail = static_cast<std::size_t>(size_ - m->dataoffset);
    std::size_t storedbytes = m->stored < avail ? m->stored : avail;
    if (isstoredasis(name)) {
        if (storedbytes > destination.size()) {
            log_("error: %s has %zu bytes, room for %zu", path_.c_str(), storedbytes, destination.size());
            return false;
        }
        return std::fread(destination.data(), 1, storedbytes, file_) == storedbytes;
    }
    std::vector<std::uint8_t> packed(storedbytes);
    if (std::fread(packed.data(), 1, storedbytes, file_) != storedbytes) return false;
    // The destination size is the output limit, and the copy below relies on the result staying
    // within it.
    zdecoded unpacked = zcodec{}.inflate(packed, destination.size());
    if (!unpacked.data) {
        const std::string_view why = zfailuretext(unpacked.failure);
        log_("error: could not unpack %.*s from %s: %.*s", static_cast<int>(name.size()), name.data(),
             path_.c_str(), static_cast<int>(why.size()), why.data());
        return false;
    }
    const bytes* data = &*unpacked.data;
    std::memcpy(destination.data(), data->data(), data->size());
    return true;
}

std::optional<bytes> zfile::load(std::string_view name) {
    std::lock_guard guard(mutex_);
    // Zero means missing or empty, so an empty member also yields nullopt.
    std::uint32_t size = info(name);
    if (size == 0) return std::nullopt;
    bytes out(size + kloadslack);
    if (!load(name, out)) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace velt
