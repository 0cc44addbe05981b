// ticket: the one answer channel of a request handed to another thread. Whoever posts work gets
// a ticket; the thread that does the work holds the matching `answer` and gives it a value once.
// The poster waits on the ticket (bounded, and ended by a program stop) or polls it from a timer;
// an answer dropped unanswered (its command was never run, its handler threw) reads as no answer.
//
//   ticket<bool> saved = workers::datamanager().post(cmd::saveftpevents {serial, events});
//   ...
//   if (saved.ready()) show(saved.get().value_or(false));     // a page's timer: never blocks
//   std::optional<bool> ok = saved.wait(60000);                // a worker thread: bounded wait
//
// Tickets are cheap to copy (copies share the answer). Lock: the answer's own std::mutex, held
// only to move the value in or out, never while waiting for anything else.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/globals.h"

namespace velt {

// The answer of work that has no value to give, only that it ended.
struct done {};

namespace detail {

template <typename R>
struct answerslot {
    enum class state { pending, answered, dropped };
    std::mutex m;
    std::condition_variable changed;
    state s = state::pending;
    std::optional<R> value;

    void settle(std::optional<R> v) {
        {
            std::lock_guard g(m);
            if (s != state::pending) return;
            s = v ? state::answered : state::dropped;
            value = std::move(v);
        }
        changed.notify_all();
    }
};

}  // namespace detail

template <typename R>
class ticket {
public:
    // Longest single wait between looks at `running` (a stop cannot notify).
    static constexpr uint32_t lookms = 50;

    // An empty ticket: ready at once, without an answer.
    ticket() = default;
    explicit ticket(std::shared_ptr<detail::answerslot<R>> s) : s_(std::move(s)) {}

    // True once the work ended, with or without an answer.
    bool ready() const {
        if (!s_) return true;
        std::lock_guard g(s_->m);
        return s_->s != detail::answerslot<R>::state::pending;
    }
    // The answer once ready; nullopt while pending and when none came. Never blocks for long.
    std::optional<R> get() const {
        if (!s_) return std::nullopt;
        std::lock_guard g(s_->m);
        return s_->value;
    }
    // Waits until the work ended, ms have passed or the program stops; then as get().
    std::optional<R> wait(uint32_t ms) const {
        if (!s_) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock lk(s_->m);
        while (s_->s == detail::answerslot<R>::state::pending && running) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            s_->changed.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(lookms)));
        }
        return s_->value;
    }

private:
    std::shared_ptr<detail::answerslot<R>> s_;
};

// The worker's side of a ticket: answered once (later answers change nothing); destroyed
// unanswered, its ticket ends without an answer. Movable, so that work that ends later (an FTP
// read) can keep it.
template <typename R>
class answer {
public:
    answer() = default;
    explicit answer(std::shared_ptr<detail::answerslot<R>> s) : s_(std::move(s)) {}
    answer(answer&&) noexcept = default;
    answer& operator=(answer&& o) noexcept {
        if (this != &o) {
            drop();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    answer(const answer&) = delete;
    answer& operator=(const answer&) = delete;
    ~answer() { drop(); }

    void give(R value) {
        if (s_) s_->settle(std::move(value));
        s_.reset();
    }
    // Ends the ticket without an answer.
    void drop() {
        if (s_) s_->settle(std::nullopt);
        s_.reset();
    }
    bool pending() const { return s_ != nullptr; }

private:
    std::shared_ptr<detail::answerslot<R>> s_;
};

// A new ticket and its answer.
template <typename R>
std::pair<ticket<R>, answer<R>> maketicket() {
    auto s = std::make_shared<detail::answerslot<R>>();
    return {ticket<R>(s), answer<R>(s)};
}

}  // namespace velt
