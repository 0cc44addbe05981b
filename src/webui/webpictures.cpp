/*
 * Turns pixels into PNG bytes and those into an address the browser can load, and draws the colour
 * dialog and evaluates clicks on it. The dialog is a square half as wide as the picture, then a
 * hue bar and a swatch of the current value; drawing and clicking take their colours from the same
 * two functions, so a click stores the colour drawn at that point. The PNG bytes of recent dialogs
 * are shared by all pages through a locked cache, while the address is made anew for each object.
 */
#include "webui/webpictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/base64.h"
#include "codecs/pngmem.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webobject.h"

namespace velt {
namespace {

constexpr uint32_t oldiepicturelifetimems = 120000;
constexpr size_t ie8dataurlmax = 31999;
constexpr int huebarleft = 10, huebarwidth = 20, swatchleft = 40, swatchmax = 40;

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Red at the top and the bottom, through yellow, green, cyan, blue and magenta.
uint32_t huecolour(int y, int height) {
    if (height <= 0) return 0xff0000;
    // With height 100, y = 25 gives h = 1.5: sextant 1, f = 128, colour (127, 255, 0). The clamps
    // let y = height end in sextant 5 with f = 255, which is red again.
    double h = double(y) / double(height) * 6.0;
    int sextant = std::clamp(int(h), 0, 5);
    int f = int(std::lround((h - sextant) * 255.0));
    f = std::clamp(f, 0, 255);
    switch (sextant) {
    case 0: return rgb(255, f, 0);
    case 1: return rgb(255 - f, 255, 0);
    case 2: return rgb(0, 255, f);
    case 3: return rgb(0, 255 - f, 255);
    case 4: return rgb(f, 0, 255);
    default: return rgb(255, 0, 255 - f);
    }
}

// x scales from black at the left, y moves the colour towards white. For 0x000088 and h = 50, the
// point (25, 0) gives 0x000044. h must be above 0; both callers see to that.
uint32_t squarecolour(uint32_t colour, int x, int y, int h) {
    auto channel = [&](int c) {
        double v = double(x) / h * (c + (255 - c) * double(y) / h);
        return std::clamp(int(std::lround(v)), 0, 255);
    };
    return rgb(channel(int(colour >> 16 & 255)), channel(int(colour >> 8 & 255)), channel(int(colour & 255)));
}

}  // namespace

int colordialogwidth(const webobject& o) {
    int xs = o.getint("xs", colordialogdefaultwidth);
    if (xs <= 0) return colordialogdefaultwidth;
    return std::min(xs, colordialogmaxwidth);
}

std::string encodepicture(std::span<const uint32_t> pixels, int width, int height) {
    auto png = pngmem::savetomem(pixels, width, height);
    if (!png) return {};
    return std::string(png->begin(), png->end());
}

std::string pictureurl(const webobject& o, const std::string& png, bool raster) {
    std::string url = "data:image/png;base64," + base64encode(std::string_view(png));
    bool oldie = o.browser == browsermsie && o.browserversion < 9;
    if (!oldie) return url;
    if (raster && o.browserversion == 8 && url.size() <= ie8dataurlmax) return url;
    char name[100];
    // Address, clock and time go into the name, so a later picture of the same object gets a name
    // of its own.
    std::snprintf(name, sizeof name, "cdlg_%x_%u_%u.png", unsigned(reinterpret_cast<uintptr_t>(&o) & 0xffffffffu),
                  webmsnow(), unsigned(webunixseconds() & 0xffffffff));
    savewebmemfile(name, png, oldiepicturelifetimems);
    return name;
}

namespace {

// The dialog's picture depends only on its width, base colour and value, and a page encodes it
// again each time it renders the dialog (up to 1000 x 500 pixels): the last few are kept.
class colordialogcache {
public:
    struct key {
        int width;
        uint32_t colour, value;
        bool operator==(const key&) const = default;
    };
    std::optional<std::string> find(const key& k) {
        std::lock_guard g(lock_);
        for (const auto& [have, png] : pictures_)
            if (have == k) return png;
        return std::nullopt;
    }
    void add(const key& k, const std::string& png) {
        std::lock_guard g(lock_);
        // The entry added first goes, however recently it was found, as find does not reorder.
        if (pictures_.size() >= keep) pictures_.erase(pictures_.begin());
        pictures_.emplace_back(k, png);
    }

private:
    static constexpr size_t keep = 8;
    std::mutex lock_;
    std::vector<std::pair<key, std::string>> pictures_;
};

std::string colordialogpng(int w, int h, uint32_t colour, uint32_t value) {
    static colordialogcache cache;
    const colordialogcache::key k{w, colour, value};
    // The lock is not held while drawing, so two threads may draw the same picture and add it
    // twice; the entries are alike.
    if (auto png = cache.find(k)) return *png;
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xffffff);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h && x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = squarecolour(colour, x, y, h);
    for (int y = 0; y < h; ++y)
        for (int x = h + huebarleft; x < h + huebarleft + huebarwidth && x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = huecolour(y, h);
    // For w = 200, h is 100: square 0 to 99, hue bar 110 to 129, swatch 140 to 179. For w = 100
    // the side shrinks to 10, and from w = 80 down there is no swatch.
    int side = std::min(swatchmax, w - h - swatchleft);
    for (int y = 0; y < side && y < h; ++y)
        for (int x = 0; x < side; ++x) {
            bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            px[size_t(y) * size_t(w) + size_t(h + swatchleft + x)] = edge ? 0 : value;
        }
    std::string png = encodepicture(px, w, h);
    cache.add(k, png);
    return png;
}

}  // namespace

std::string colordialogpicture(const webobject& o) {
    int w = colordialogwidth(o), h = w / 2;
    // A width of 1 gives a height of 0 and so no picture.
    if (h <= 0) return {};
    return pictureurl(o, colordialogpng(w, h, o.colour, uint32_t(o.getint("value")) & 0xffffff), false);
}

bool colordialogclick(webobject& o, int x, int y) {
    int w = colordialogwidth(o), h = w / 2;
    if (y < 0 || y >= h || x < 0) return false;
    if (x < h) {
        // Only the value changes, so the square keeps its base colour and the user can go on
        // picking shades of it.
        o.setint("value", int(squarecolour(o.colour, x, y, h)));
        return true;
    }
    if (x > h + huebarleft && x < h + huebarleft + huebarwidth) {
        o.colour = huecolour(y, h);
        o.setint("value", int(o.colour));
        return true;
    }
    return false;
}

}  // namespace velt
