#include "collector/collector.h"

namespace velt::collector {

struct collector::impl {
    config cfg;
};

collectsettings collectsettings::fromsettings() { return {}; }

collector::collector(config c) : d_(std::make_unique<impl>()) { d_->cfg = std::move(c); }
collector::~collector() { stop(); }
bool collector::start() { return true; }
void collector::stop() {}
std::vector<connectionstate> collector::states() const { return {}; }
bool collector::collectnow(const std::string&) { return false; }
bool collector::pause(const std::string&) { return false; }
bool collector::resume(const std::string&) { return false; }
bool collector::setschedule(const std::string&, const schedule&) { return false; }
bool collector::applytoall(const schedule&) { return false; }
schedule collector::defaults() const { return {}; }
bool collector::setdefaults(const schedule&) { return false; }
collectsettings collector::settings() const { return d_->cfg.settings.value_or(collectsettings {}); }
void collector::setconcurrency(uint32_t) {}
std::vector<attempt> collector::runonce() { return {}; }
void collector::onattempt(std::function<void(const attempt&)>) {}

namespace {
std::atomic<collector*> installed {nullptr};
}

collector* programcollector() { return installed.load(); }
void setprogramcollector(collector* c) { installed.store(c); }

}  // namespace velt::collector
