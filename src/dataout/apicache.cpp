/*
 * Keeps finished answers in a map, each beside the folder status it was read under. A lookup
 * compares that status with the caller's current one, so a changed folder turns the entry into a
 * miss without anyone having to remove it.
 */
#include "dataout/apicache.h"

#include <chrono>

namespace velt {

std::optional<cachedanswer> answercache::find(const std::string& key, const platform::filestatus& status) {
    std::lock_guard g(lock_);
    auto at = entries_.find(key);
    if (at == entries_.end() || !(at->second.status == status)) return std::nullopt;
    return at->second.answer;
}

void answercache::keep(const std::string& key, const platform::filestatus& status, const cachedanswer& answer) {
    if (!answer.body || answer.body->size() > largest) return;
    const int64_t nowns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    // A write time ahead of the system clock gives a negative difference, so that answer is not
    // kept either.
    if (nowns - status.writtenns < restns) return;
    std::lock_guard g(lock_);
    auto at = entries_.find(key);
    if (at != entries_.end()) {
        // The replaced body leaves the sum before the budget is tested, or it would count twice.
        bytes_ -= at->second.answer.body->size();
        entries_.erase(at);
    }
    if (bytes_ + answer.body->size() > budget) {  // full: start over with the answers asked for now
        entries_.clear();
        bytes_ = 0;
    }
    entries_[key] = {status, answer};
    bytes_ += answer.body->size();
}

void answercache::clear() {
    std::lock_guard g(lock_);
    entries_.clear();
    bytes_ = 0;
}

}  // namespace velt
