/*
 * Keeps named byte buffers in numbered slots, with a name index, a set of free slot numbers and a
 * running byte total that change together under one mutex. save() first sweeps out expired
 * entries, then reuses the slot of the same name, the lowest free slot or a new one. Deleting
 * empties a slot but keeps it for reuse, so the slot numbers in the index stay valid.
 */
#include "foundation/memfile.h"

#include <new>

#include "foundation/clock.h"
#include "foundation/log.h"

namespace velt {

namespace {
const logmodule log_ {"memf"};
}

memfilestore& memfiles() {
    static memfilestore store;
    return store;
}

// Caller holds m_. The pointer goes into files_, which a later save() may grow and move, so it
// must not outlive the lock.
const memfilestore::file* memfilestore::findlocked(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &files_[it->second];
}

// Size and name are read before the slot is cleared, since the total and the index need them.
// Caller holds m_ and passes a used slot: a free one has no data to measure.
void memfilestore::freeslot(size_t i) {
    file& f = files_[i];
    total_ -= f.data->size();
    index_.erase(f.name);
    f = file {};
    freeslots_.insert(i);
}

// Runs only from save(), so an expired file stays readable until the next save. One saved at 5000
// with lifetime 600000 has expiry 605000 and goes once now reaches 605000.
void memfilestore::sweep(uint64_t now) {
    bool any = false;
    for (size_t i = 0; i < files_.size(); ++i) {
        file& f = files_[i];
        if (f.name.empty() || f.expiry == 0 || f.expiry > now) continue;
        log_("delete old memfile %s %d bytes", f.name.c_str(), static_cast<int>(f.data->size()));
        freeslot(i);
        any = true;
    }
    if (!any) return;
    for (const file& f : files_)
        if (!f.name.empty())
            log_("%-30s %12u bytes t=%12u", f.name.c_str(), static_cast<unsigned>(f.data->size()), f.created);
    log_("total size %u bytes", static_cast<unsigned>(total_));
}

bool memfilestore::save(std::string_view name, std::string_view data, uint32_t lifetimems) {
    std::string n(name.substr(0, maxname));
    if (n.empty()) return false;
    std::shared_ptr<const std::string> copy;
    try {
        // Copied before the lock is taken, so a large copy holds up no other caller and a failed
        // allocation leaves an existing file of that name as it was.
        copy = std::make_shared<const std::string>(data);
    } catch (const std::bad_alloc&) {
        reportallocfailure(data.size());
        return false;
    }
    std::lock_guard<std::mutex> g(m_);
    uint64_t now = msnow64();
    sweep(now);
    size_t slot;
    auto it = index_.find(n);
    if (it != index_.end()) {
        slot = it->second;
        // The new size is added below: replacing 100 bytes by 250 moves the total by 150.
        total_ -= files_[slot].data->size();
    } else {
        if (!freeslots_.empty()) {
            slot = *freeslots_.begin();
            freeslots_.erase(freeslots_.begin());
        } else if (files_.size() < maxfiles) {
            slot = files_.size();
            files_.emplace_back();
        } else {
            log_("fatal: could not save %s", n.c_str());
            return false;
        }
        files_[slot].name = n;
        index_.emplace(n, slot);
    }
    file& f = files_[slot];
    f.data = std::move(copy);
    f.created = static_cast<uint32_t>(now);
    f.expiry = lifetimems ? now + lifetimems : 0;
    total_ += f.data->size();
    return true;
}

bool memfilestore::exists(std::string_view name) const {
    std::lock_guard<std::mutex> g(m_);
    return findlocked(name) != nullptr;
}

uint32_t memfilestore::size(std::string_view name) const {
    std::lock_guard<std::mutex> g(m_);
    const file* f = findlocked(name);
    return f ? static_cast<uint32_t>(f->data->size()) : 0;
}

memfilestore::bytes memfilestore::data(std::string_view name) const {
    std::lock_guard<std::mutex> g(m_);
    const file* f = findlocked(name);
    return f ? f->data : nullptr;
}

bool memfilestore::remove(std::string_view name) {
    std::lock_guard<std::mutex> g(m_);
    auto it = index_.find(std::string(name));
    if (it == index_.end()) return false;
    freeslot(it->second);
    return true;
}

size_t memfilestore::delwildcard(std::string_view prefix) {
    std::lock_guard<std::mutex> g(m_);
    std::string p(prefix);
    size_t n = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
        file& f = files_[i];
        // An empty prefix matches every used slot.
        if (f.name.empty() || f.name.compare(0, p.size(), p) != 0) continue;
        log_("delwildcard %s: %s", p.c_str(), f.name.c_str());
        freeslot(i);
        ++n;
    }
    if (n == 0) log_("file not found: %s*", p.c_str());
    return n;
}

size_t memfilestore::count() const {
    std::lock_guard<std::mutex> g(m_);
    return index_.size();
}

uint64_t memfilestore::totalbytes() const {
    std::lock_guard<std::mutex> g(m_);
    return total_;
}

}  // namespace velt
