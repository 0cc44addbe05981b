// Answers of the data API kept while the device folder they were read from is unchanged:
// dashboards ask for the same pages again and again, and a page of 1000 events takes
// milliseconds to read and write while a kept one is sent as it is. A folder's status (its
// last write, which every file renamed into it or removed moves) is taken on every request;
// answers are kept only once the folder has rested a moment, since folder times move in
// coarse steps and two writes within one step would leave one status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/fs.h"

namespace velt {

struct cachedanswer {
    std::shared_ptr<const std::string> body;
    std::string headlines;  // its own head lines (a cursor)
};

class answercache {
public:
    static constexpr size_t budget = 32u << 20;    // bytes of all answers together
    static constexpr size_t largest = 4u << 20;    // one answer
    static constexpr int64_t restns = 2'000'000'000;

    // The answer kept for key while the folder's status is `status`.
    std::optional<cachedanswer> find(const std::string& key, const platform::filestatus& status);
    // Keeps an answer read while the folder had `status`, if it has rested since.
    void keep(const std::string& key, const platform::filestatus& status, const cachedanswer& answer);
    void clear();

private:
    struct entry {
        platform::filestatus status;
        cachedanswer answer;
    };
    std::mutex lock_;
    std::unordered_map<std::string, entry> entries_;  // guarded by lock_
    size_t bytes_ = 0;                                 // guarded by lock_
};

}  // namespace velt
