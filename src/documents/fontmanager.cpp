/*
 * Holds fonts in a table of slots and draws wrapped text with them. drawtext gets a slot from
 * lookup, swaps it for a shared pointer through get and draws without the manager's lock, so a
 * purge by another thread cannot destroy the font object in its hands. purge takes no lock itself:
 * lookup calls it with lock_ held.
 */
#include "documents/fontmanager.h"

#include <cstdio>

#include "codecs/image.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace velt {

namespace {

const logmodule log_{"fntm"};

uint32_t programclock() { return msnow(); }

}  // namespace

// The table gets its full length here and is not resized, so a slot index stays in range.
fontmanager::fontmanager(clockfn clock) : clock_(clock ? clock : programclock), slots_(maxfonts) {}

fontmanager::~fontmanager() {
    std::lock_guard g(lock_);
    for (auto& f : slots_)
        if (f) f->releaseall();
}

fontmanager& fontmanager::instance() {
    static fontmanager fm;
    return fm;
}

int fontmanager::lookup(std::string_view name, int size) {
    std::lock_guard g(lock_);
    const uint32_t t = clock_();
    int found = -1;
    for (size_t i = 0; i < slots_.size(); i++) {
        if (slots_[i] && slots_[i]->size == size && slots_[i]->name == name) {
            slots_[i]->lastuse = t;
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        // The first free slot is taken, so after a purge the same index can stand for another
        // font.
        for (size_t i = 0; i < slots_.size(); i++) {
            if (slots_[i]) continue;
            auto f = std::make_shared<font>();
            f->wrap = true;
            // a font that cannot be opened keeps its slot, emptied
            f->open(name, size, t);
            f->lastuse = t;
            slots_[i] = std::move(f);
            found = static_cast<int>(i);
            break;
        }
        if (found < 0) log_("fatal: could not add font %s %d", std::string(name).c_str(), size);
    }
    purge();
    return found;
}

std::shared_ptr<font> fontmanager::get(int slot) {
    std::lock_guard g(lock_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return nullptr;
    return slots_[slot];
}

size_t fontmanager::count() {
    std::lock_guard g(lock_);
    size_t n = 0;
    for (auto& f : slots_) n += f != nullptr;
    return n;
}

void fontmanager::purge() {
    const uint32_t t = clock_();
    for (size_t i = 0; i < slots_.size(); i++) {
        auto& f = slots_[i];
        // Unsigned subtraction gives the right age even after the clock wraps: 0x100 - 0xFFFFFF00
        // is 512 ms.
        if (f && t - f->lastuse > purgeafterms) {
            log_("purge old font[%d] %s %d", static_cast<int>(i), f->name.c_str(), f->size);
            f->releaseall();
            f.reset();
        }
    }
    for (size_t i = 0; i < slots_.size(); i++) {
        auto& f = slots_[i];
        if (f && f->hasgdi() && t - f->lastgdiuse > freegdiafterms) {
            log_("free gdi for font[%d] %s %d", static_cast<int>(i), f->name.c_str(), f->size);
            f->releasegdi();
        }
    }
}

int drawtext(fontmanager& fm, std::string_view fontname, image& im, int x0, int y0, uint32_t colour, int size,
             std::string_view text, int* maxx) {
    const int slot = fm.lookup(fontname, size);
    if (slot < 0) return 0;
    const std::shared_ptr<font> f = fm.get(slot);
    if (!f) return 0;
    int x = x0, y = y0;
    for (char16_t u : utf8to16(text)) {
        const uint32_t t = fm.now();
        switch (u) {
        case ' ': x += f->spacewidth; break;
        case '\r': break;
        case '\n':
            x = x0;
            y += size;
            break;
        default:
            // A character wraps once half of it would cross the edge: at image width 100 and
            // character width 10, x = 94 stays and x = 95 wraps.
            if (f->wrap && x + f->charwidth(u, t) / 2 >= im.width) {
                x = x0;
                y += size;
            }
            x += f->drawchar(im, u, x, y, colour, t);
            break;
        }
        if (maxx && x > *maxx) *maxx = x;
    }
    // Empty text also returns one line height below y0.
    return y + size;
}

}  // namespace velt
