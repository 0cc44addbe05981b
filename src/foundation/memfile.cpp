#include "foundation/memfile.h"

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

const memfilestore::file* memfilestore::findlocked(std::string_view name) const {
    for (const file& f : files_)
        if (!f.name.empty() && f.name == name) return &f;
    return nullptr;
}

void memfilestore::sweep(uint64_t now) {
    bool any = false;
    for (file& f : files_) {
        if (f.name.empty() || f.expiry == 0 || f.expiry > now) continue;
        log_("delete old memfile %s %d bytes", f.name.c_str(), static_cast<int>(f.data->size()));
        total_ -= f.data->size();
        f = file {};
        --used_;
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
    auto copy = std::make_shared<const std::string>(data);
    std::lock_guard<std::mutex> g(m_);
    uint64_t now = msnow64();
    sweep(now);
    file* target = nullptr;
    for (file& f : files_)
        if (f.name == n) target = &f;
    if (target) {
        total_ -= target->data->size();
    } else {
        for (file& f : files_)
            if (f.name.empty()) {
                target = &f;
                break;
            }
        if (!target) {
            if (files_.size() >= maxfiles) {
                log_("fatal: could not save %s", n.c_str());
                return false;
            }
            files_.emplace_back();
            target = &files_.back();
        }
        target->name = n;
        ++used_;
    }
    target->data = std::move(copy);
    target->created = static_cast<uint32_t>(now);
    target->expiry = lifetimems ? now + lifetimems : 0;
    total_ += target->data->size();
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
    for (file& f : files_) {
        if (!f.name.empty() && f.name == name) {
            total_ -= f.data->size();
            f = file {};
            --used_;
            return true;
        }
    }
    return false;
}

size_t memfilestore::delwildcard(std::string_view prefix) {
    std::lock_guard<std::mutex> g(m_);
    std::string p(prefix);
    size_t n = 0;
    for (file& f : files_) {
        if (f.name.empty() || f.name.compare(0, p.size(), p) != 0) continue;
        log_("delwildcard %s: %s", p.c_str(), f.name.c_str());
        total_ -= f.data->size();
        f = file {};
        --used_;
        ++n;
    }
    if (n == 0) log_("file not found: %s*", p.c_str());
    return n;
}

size_t memfilestore::count() const {
    std::lock_guard<std::mutex> g(m_);
    return used_;
}

uint64_t memfilestore::totalbytes() const {
    std::lock_guard<std::mutex> g(m_);
    return total_;
}

}  // namespace velt
