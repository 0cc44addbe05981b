/*
 * Owns the process-wide worker instances, each built on first use by its accessor, and starts them
 * together with two plain threads. The updater callbacks travel through shared slots guarded by
 * stepmutex: setupdaterstep() fills them and updaterthread copies them once as it begins. They
 * therefore have to be registered before startall() to take effect.
 */
#include "foundation/workers.h"

#include <mutex>

#include "foundation/deloldfiles.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/threads.h"

namespace velt::workers {

namespace {

const logmodule log_ {"main"};

constexpr uint32_t updaterperiodms = 100;

std::mutex stepmutex;
std::function<void()>& updaterstep() {
    static std::function<void()> step;
    return step;
}
std::function<void()>& updaterend() {
    static std::function<void()> end;
    return end;
}

void updaterthread() {
    namethread("updaterthread");
    std::function<void()> step, end;
    {
        // Working on copies lets the callbacks run without the lock held.
        std::lock_guard<std::mutex> g(stepmutex);
        step = updaterstep();
        end = updaterend();
    }
    while (running) {
        if (step) step();
        running.sleep(updaterperiodms);
    }
    if (end) end();
    log_("updaterthread exit");
    threadexit();
}

}  // namespace

communicatorworker& communicator() {
    static communicatorworker w("communicatorthread", "comm");
    return w;
}

datamanagerworker& datamanager() {
    static datamanagerworker w("datamanagerthread", "data");
    return w;
}

ftpworkerthread& ftp() {
    static ftpworkerthread w("ftpthread", "ftp ");
    return w;
}

void setupdaterstep(std::function<void()> step, std::function<void()> end) {
    std::lock_guard<std::mutex> g(stepmutex);
    updaterstep() = std::move(step);
    updaterend() = std::move(end);
}

bool startall(threadset which) {
    bool ok = communicator().start() != 0;
    // start() stands left of && so that this worker is started even when an earlier one failed; ok
    // only collects the outcome.
    ok = datamanager().start() != 0 && ok;
    ok = ftp().start() != 0 && ok;
    if (which == threadset::devicelink) return ok;
    ok = startthread(updaterthread) != 0 && ok;
    ok = startthread(deloldfilesthread) != 0 && ok;
    return ok;
}

}  // namespace velt::workers
