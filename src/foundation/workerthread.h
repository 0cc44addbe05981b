// workerthread: a command-driven thread. It names itself, then, while `running`, takes up to
// 1000 jobs per round from its queue and runs each one, runs its periodic function, and sleeps
// 1 ms after a round with work or up to 100 ms (woken by a new job) after an idle one. At the
// end it logs "<name> exit" and reports its end.
//
// `worker<Commands...>` is such a thread for a fixed set of command types (foundation/
// workercommands.h): each command is a struct with its fields, its `name` (for log lines only)
// and its `result`, the type of its answer. Posting a command the worker does not take does not
// compile. The area that owns the thread registers one handler per command before the thread
// starts; a command without one logs "error cmd: " and its log line and ends its ticket
// unanswered.
//
//   auto& dm = velt::workers::datamanager();
//   dm.handle<cmd::getdatalist>([](cmd::getdatalist& c) { return daylist(c.which); });
//   ticket<std::string> days = dm.post(cmd::getdatalist {});        // after the queued work
//   std::optional<std::string> now = dm.call(cmd::getdatalist {});  // before it, waits
//
// A handler either returns the answer, or takes the `answer<result>&` as a second parameter and
// may move it away to give it later (work that ends in the periodic steps).
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>

#include "foundation/commandqueue.h"
#include "foundation/log.h"
#include "foundation/ticket.h"

namespace velt {

// Periodic work after the commands of a round; returns true when it did something.
using periodicwork = std::function<bool()>;

// A command's log line: its name, then "=" and what its `logfields()` gives, unless it carries
// secrets (`static constexpr bool secret = true`), whose fields are never shown. Line breaks
// show as spaces.
template <typename C>
std::string commandlogline(const C& c) {
    std::string line(C::name);
    if constexpr (requires { C::secret; }) {
        if constexpr (C::secret) return line + "=(arguments not shown)";
    }
    if constexpr (requires { c.logfields(); }) {
        std::string f = c.logfields();
        if (!f.empty()) line += "=" + f;
    }
    for (char& ch : line)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return line;
}

class workerthread {
public:
    static constexpr size_t maxcommandsperround = 1000;
    static constexpr uint32_t busysleepms = 1;
    static constexpr uint32_t idlesleepms = 100;
    // How long a page or a thread waits for an answer at most.
    static constexpr uint32_t calltimeoutms = 60000;

    workerthread(std::string name, const char* logtag);
    virtual ~workerthread() = default;

    void setperiodic(periodicwork fn);

    commandqueue& queue() { return queue_; }
    const std::string& name() const { return name_; }

    // Starts the thread; returns its registry number (0 when it could not start).
    int start();
    bool started() const { return started_; }
    // One round on the calling thread; true when it did work. For the loop and for tests.
    bool runround();
    // The loop itself (runs until `running` is cleared).
    void loop();
    // The thread that runs the loop now: what the handlers own is that thread's (none before
    // the start and after the loop ended, when tests that run rounds themselves own it).
    std::thread::id loopthread() const { return loopthread_; }
    // In checked builds (VELT_CHECKED, the sanitizer builds): ends the program with a message
    // when the calling thread is not the loop's while the loop runs. `what` names what was used.
    void checkonitsthread(const char* what) const;

protected:
    logmodule log_;

private:
    std::string name_;
    commandqueue queue_;
    periodicwork periodic_;
    std::atomic<bool> started_ {false};
    std::atomic<std::thread::id> loopthread_ {};
};

template <typename... Commands>
class worker : public workerthread {
public:
    template <typename C>
    static constexpr bool takes = (std::is_same_v<C, Commands> || ...);

    using workerthread::workerthread;

    // Registers the handler of C: `result(C&)` or `void(C&, answer<result>&)`. Before start.
    template <typename C, typename F>
        requires takes<C>
    void handle(F f) {
        using R = typename C::result;
        auto& slot = std::get<handler<C>>(handlers_);
        if constexpr (std::is_invocable_v<F&, C&, answer<R>&>) {
            slot = std::move(f);
        } else {
            slot = [f = std::move(f)](C& c, answer<R>& a) mutable {
                if constexpr (std::is_same_v<R, done>) {
                    f(c);
                    a.give(done {});
                } else {
                    a.give(f(c));
                }
            };
        }
    }
    // One handler for every command (tests that stand in for a worker): f(c) gives the answer.
    template <typename F>
    void handleeach(F f) {
        (handle<Commands>([f](Commands& c) mutable { return f(c); }), ...);
    }

    // Queues the command behind the work queued before it.
    template <typename C>
        requires takes<C>
    ticket<typename C::result> post(C c) {
        return push(std::move(c), false);
    }
    // Queues it before the queued work (after other such calls) and waits for its answer: for a
    // thread that holds no lock (the command line's read), never a page's request. nullopt on
    // time-out, at a stop or when no answer came.
    template <typename C>
        requires takes<C>
    std::optional<typename C::result> call(C c, uint32_t timeoutms = calltimeoutms) {
        return push(std::move(c), true).wait(timeoutms);
    }

private:
    template <typename C>
    using handler = std::function<void(C&, answer<typename C::result>&)>;

    template <typename C>
    class typedjob : public job {
    public:
        typedjob(C c, handler<C>* h, answer<typename C::result> a) : c_(std::move(c)), h_(h), a_(std::move(a)) {}
        void run(const logmodule& log) override {
            if (!*h_) {
                log("error cmd: %s", logline().c_str());
                return;  // a_ ends unanswered
            }
            try {
                (*h_)(c_, a_);
            } catch (const std::exception& e) {
                log("cmd %s failed: %s", std::string(C::name).c_str(), e.what());
            } catch (...) {
                log("cmd %s failed", std::string(C::name).c_str());
            }
        }
        std::string logline() const override { return commandlogline(c_); }

    private:
        C c_;
        handler<C>* h_;
        answer<typename C::result> a_;
    };

    template <typename C>
    ticket<typename C::result> push(C c, bool urgent) {
        auto [t, a] = maketicket<typename C::result>();
        queue().push(std::make_unique<typedjob<C>>(std::move(c), &std::get<handler<C>>(handlers_), std::move(a)),
                     urgent);
        return t;
    }

    std::tuple<handler<Commands>...> handlers_;
};

}  // namespace velt
