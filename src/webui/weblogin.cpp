/*
 * Runs password checks on a small pool of threads and makes callers wait longer after each run of
 * failures. A caller's begin() either refuses with a wait or a busy answer, or queues a check and
 * returns a shared handle, which outcome() reads later without the lock. A check thread takes the
 * entry, compares it unlocked, then records the result in the back-off before publishing it. One
 * mutex guards the queue, the back-off, the in-flight addresses and the counters, and start() must
 * have run before begin() can queue anything.
 */
#include "webui/weblogin.h"

#include <algorithm>
#include <chrono>

#include "foundation/threads.h"
#include "platform/secrets.h"
#include "webui/webenv.h"
#include "webui/webpassword.h"

namespace velt {

namespace {
constexpr uint32_t joinwaitms = 5000;  // a check thread's end after its loop
constexpr int idlewaitms = 100;  // how often an idle check thread looks at the running flag
}  // namespace

// ---- back-off ---------------------------------------------------------------------------

uint32_t loginbackoff::waitof(const record& r, uint32_t free, uint32_t base, uint32_t cap, uint32_t now) {
    if (r.failures <= free) return 0;
    // The clamp to 31 keeps the shift defined, and a 32-bit base shifted that far still fits in 64
    // bits. With free 3, base 1000 and cap 60000, the sixth failure gives 2 doublings and a 4000
    // ms wait; the tenth gives 64000, cut to 60000.
    uint32_t doublings = std::min<uint32_t>(r.failures - free - 1, 31);
    uint64_t wait = std::min<uint64_t>(uint64_t(base) << doublings, cap);
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps past
    // zero.
    uint32_t since = now - r.last;
    return since >= wait ? 0 : uint32_t(wait - since);
}

void loginbackoff::forget(uint32_t now) {
    if (account_.failures && now - account_.last > limits_.forgetms) account_ = {};
}

uint32_t loginbackoff::waitms(const std::string& address, uint32_t now) {
    forget(now);
    uint32_t wait = waitof(account_, limits_.accountfreefailures, limits_.accountbasems, limits_.accountcapms, now);
    auto at = byaddress_.find(address);
    if (at == byaddress_.end()) return wait;
    if (now - at->second.last > limits_.forgetms) {
        byaddress_.erase(at);
        return wait;
    }
    // The longer of the two waits applies. An address has no free failures, so its first one
    // already costs the base wait, while the account's count covers failures from all addresses
    // together.
    return std::max(wait, waitof(at->second, 0, limits_.addressbasems, limits_.addresscapms, now));
}

void loginbackoff::failed(const std::string& address, uint32_t now) {
    forget(now);
    ++account_.failures;
    account_.last = now;
    auto at = byaddress_.find(address);
    if (at == byaddress_.end()) {
        if (byaddress_.size() >= limits_.addresses) {
            // Full: the address quiet longest goes (and with it, its wait).
            auto oldest = byaddress_.begin();
            // Compares ages rather than raw times, so a wrapped counter doesn't make a recent
            // record look oldest. This scans the whole map, which the address limit keeps bounded.
            for (auto i = byaddress_.begin(); i != byaddress_.end(); ++i)
                if (now - i->second.last > now - oldest->second.last) oldest = i;
            if (oldest != byaddress_.end()) byaddress_.erase(oldest);
        }
        at = byaddress_.emplace(address, record{}).first;
    } else if (now - at->second.last > limits_.forgetms) {
        at->second = {};
    }
    ++at->second.failures;
    at->second.last = now;
}

// Only this address's record goes; the account's count stays until it has been quiet for longer
// than forgetms.
void loginbackoff::succeeded(const std::string& address) { byaddress_.erase(address); }

// ---- checks -----------------------------------------------------------------------------

loginguard::loginguard() : check_([](std::string_view e, std::string_view s) { return checkwebpassword(e, s); }) {}

loginguard::~loginguard() { stop(); }

void loginguard::start(const loginlimits& limits) {
    std::lock_guard g(lock_);
    if (threads_ > 0) return;
    limits_ = limits;
    backoff_ = loginbackoff(limits_);
    stopping_ = false;
    size_t n = std::max<size_t>(limits_.checksatonce, 1);
    for (size_t i = 0; i < n; ++i)
        if (int number = startthread([this] { checkloop(); })) {
            // Counted while the lock is held: a new thread's loop needs the same lock, so it can't
            // lower the count before it was raised here.
            ++threads_;
            numbers_.push_back(number);
        }
}

void loginguard::stop() {
    std::vector<int> numbers;
    {
        std::unique_lock g(lock_);
        stopping_ = true;
        cv_.notify_all();
        // The wait releases the lock, which the check threads need to finish a running check and
        // leave. Only then are the queued entries wiped and dropped.
        cv_.wait(g, [&] { return threads_ == 0; });
        for (auto& c : waiting_) platform::wipesecret(c->entered.data(), c->entered.size());
        waiting_.clear();
        inflight_.clear();
        numbers.swap(numbers_);
    }
    // Their loops are over; their ends follow at once.
    jointhreads(numbers, joinwaitms);
}

// Null means no check was queued, and `state` tells why, except that an empty setting leaves it at
// its default and isn't counted as refused.
std::shared_ptr<const logincheck> loginguard::begin(std::string_view address, std::string_view entered,
                                                    std::string_view setting, loginstate& state) {
    state = {};
    if (setting.empty()) return nullptr;
    std::lock_guard g(lock_);
    const std::string who(address);
    state.waitms = backoff_.waitms(who, webmsnow());
    if (state.waitms > 0) {
        state.step = loginstep::wait;
    } else if (stopping_ || threads_ == 0 || waiting_.size() >= limits_.waitingchecks || inflight_.count(who)) {
        // One check per address at a time; its outcome decides the next one's wait.
        state.step = loginstep::busy;
    } else {
        auto check = std::make_shared<logincheck>();
        check->address = who;
        check->entered = std::string(entered);
        check->setting = std::string(setting);
        waiting_.push_back(check);
        ++inflight_[who];
        cv_.notify_one();
        state.step = loginstep::checking;
        return check;
    }
    ++counts_.refused;
    return nullptr;
}

loginstate loginguard::outcome(const logincheck& check) {
    switch (check.state.load()) {
    case 1: return {loginstep::right, 0};
    case 2: return {loginstep::wrong, 0};
    default: return {loginstep::checking, 0};
    }
}

loginguard::counts loginguard::stats() {
    std::lock_guard g(lock_);
    return counts_;
}

void loginguard::checkloop() {
    namethread("webloginthread");
    std::unique_lock g(lock_);
    for (;;) {
        // The threads end with the server, or with the program like every other thread.
        cv_.wait_for(g, std::chrono::milliseconds(idlewaitms), [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_ || !webrunning()) break;
        if (waiting_.empty()) continue;
        std::shared_ptr<logincheck> check = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        counts_.mostatonce = std::max(counts_.mostatonce, running_);
        // The comparison runs unlocked so that other checks and begin() can go on meanwhile. The
        // address stays in inflight_, which keeps a second check for it out.
        g.unlock();
        const bool right = check_(check->entered, check->setting);
        platform::wipesecret(check->entered.data(), check->entered.size());
        g.lock();
        --running_;
        ++counts_.checked;
        // The outcome counts when it is known, whether or not the page ever asks for it.
        if (right) backoff_.succeeded(check->address);
        else backoff_.failed(check->address, webmsnow());
        if (auto at = inflight_.find(check->address); at != inflight_.end() && --at->second == 0) inflight_.erase(at);
        // Set last, after the back-off has the result, so a caller that sees the outcome and tries
        // again meets the updated wait.
        check->state = right ? 1 : 2;
    }
    --threads_;
    cv_.notify_all();
    g.unlock();
    threadexit();
}

}  // namespace velt
