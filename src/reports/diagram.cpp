#include "reports/diagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "documents/fontmanager.h"

namespace velt {

namespace {

constexpr double hoursperday = 24;
constexpr int breakminutes = 15;  // in data logged more often, a gap this long breaks a curve
constexpr int secondsperday = 86400;

int trunc(double v) { return static_cast<int>(v); }

std::string labeltext(double v, double step) {
    char b[40];
    std::snprintf(b, sizeof b, step < 1 ? "%.1f" : "%.0f", v);
    return b;
}

// Minutes from one point to the next from which a curve breaks: 15, or one and a half times
// the series' usual spacing (its lower median gap) when the device logged less often. Data
// logged every two hours then draws a curve, while a missed reading or a pause still breaks it.
int breakgap(const series& s) {
    std::vector<int> gaps;
    for (size_t i = 1; i < s.count(); ++i) {
        const int gap = s.times[i] / 60 - s.times[i - 1] / 60;
        if (gap > 0) gaps.push_back(gap);
    }
    if (gaps.empty()) return breakminutes;
    auto middle = gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() - 1) / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return std::max(breakminutes, *middle * 3 / 2);
}

}  // namespace

double diagram::stepfor(double range) {
    if (range < 2) return 0.1;
    if (range < 5) return 0.5;
    if (range <= 10) return 1;
    if (range <= 20) return 2;
    if (range <= 50) return 5;
    if (range <= 100) return 10;
    if (range <= 200) return 20;
    if (range <= 500) return 30;
    if (range <= 1000) return 50;
    // Wider ranges keep about ten to twenty labels instead of crowding a hundred.
    if (!std::isfinite(range)) return 50;
    for (double decade = 100;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (range <= decade * m * 20) return decade * m;
}

void diagram::clear() {
    im_.clear();
    width_ = height_ = 0;
}

void diagram::create(int width, int height, uint32_t background) {
    clear();
    if (!im_.open(width, height, "diagram", background)) return;
    width_ = width;
    height_ = height;
    background_ = background;
}

void diagram::setmargins(int left, int right, int top, int bottom) {
    left_ = left;
    right_ = right;
    top_ = top;
    bottom_ = bottom;
}

void diagram::text(int x, int y, uint32_t colour, const std::string& t) {
    drawtext(fontmanager::instance(), facename, im_, x, y, colour, facesize, t, nullptr);
}

void diagram::xaxis(double minimum, double maximum, double step, uint32_t grid, std::string_view unit, uint32_t label) {
    const int pw = plotwidth();
    if (step > 0 && maximum > minimum) {
        const double d = pw / ((maximum - minimum) / step);
        double v = minimum;
        for (double pos = 0; pos <= pw + 0.5; pos += d, v += step) {
            const int px = trunc(pos + 0.5);
            im_.line(left_ + px, top_, left_ + px, height_ - bottom_, grid);
            char b[80];
            // The last tick (the right edge) names the unit.
            if (pos < pw - 1e-6)
                std::snprintf(b, sizeof b, "%d", trunc(v + 0.5));
            else
                std::snprintf(b, sizeof b, "%d [%.*s]", trunc(v + 0.5), static_cast<int>(unit.size()), unit.data());
            text(left_ + px, height_ - bottom_, label, b);
        }
    }
    xmin_ = minimum;
    xmax_ = maximum;
}

void diagram::yaxis(double minimum, double maximum, double step, uint32_t grid, std::string_view unit, uint32_t label) {
    text(width_ - right_ + 2, 4, label, "[" + std::string(unit) + "]");
    const int ph = plotheight();
    if (step > 0 && maximum > minimum) {
        const double d = ph / ((maximum - minimum) / step);
        double v = minimum;
        int highest = -1;
        bool first = true;
        for (double pos = 0; pos <= ph + 0.5; pos += d, v += step) {
            const int y = height_ - trunc(pos + 0.5) - bottom_;
            im_.line(left_, y, width_ - right_, y, grid);
            highest = y;
            if (!first) text(width_ - right_ + 2, y - facesize / 2, label, labeltext(v, step));
            first = false;
        }
        if (highest > top_) im_.line(left_, top_, width_ - right_, top_, grid);
    }
    ymin_ = minimum;
    ymax_ = maximum;
}

void diagram::labelcolumn(double minimum, double maximum, double step, uint32_t label, std::string_view unit, int x) {
    text(x, 4, label, "[" + std::string(unit) + "]");
    const int ph = plotheight();
    if (step <= 0 || maximum <= minimum) return;
    const double d = ph / ((maximum - minimum) / step);
    double v = minimum;
    bool first = true;
    for (double pos = 0; pos <= ph + 0.5; pos += d, v += step) {
        const int y = height_ - trunc(pos + 0.5) - bottom_;
        if (!first) text(x, y - facesize / 2, label, labeltext(v, step));
        first = false;
    }
}

void diagram::map(double x, double y, int& px, int& py) const {
    const int pw = plotwidth(), ph = plotheight();
    const double xr = xmax_ - xmin_, yr = ymax_ - ymin_;
    px = xr != 0 ? trunc(pw * x / xr + 0.5) : 0;
    py = ph - (yr != 0 ? trunc(ph * (y - ymin_) / yr + 0.5) : 0);
    px += left_;
    py += top_;
}

void diagram::moveto(double x, double y, uint32_t colour) {
    map(x, y, curx_, cury_);
    im_.setpixel(curx_, cury_, colour);
}

void diagram::lineto(double x, double y, uint32_t colour) {
    int px, py;
    map(x, y, px, py);
    if (px != curx_ || py != cury_) im_.line(curx_, cury_, px, py, colour);
    curx_ = px;
    cury_ = py;
}

void diagram::setup(std::string_view unit, int minimum, int maximum, int width, int extraright, int fixedaxis, int left,
                    uint32_t label) {
    create(width, 2 * width / 3, 0xffffff);
    if (!haspicture()) return;
    setmargins(left, extraright + 70, 20, 20);
    xaxis(0, hoursperday, 1, gridcolour, "h", labelcolour);
    double lo = 0.01 * minimum, hi = 0.01 * maximum;
    const double range = hi - lo;
    if (minimum != 0) lo -= 0.1 * range;
    double pad = 0.1 * range;
    if (pad < 0.4) pad = 1.0;
    hi += pad;
    const int bottom = trunc(lo) - (lo < 0 ? 1 : 0);
    const int topvalue = trunc(hi) + 1;
    const double step = stepfor(range);
    if (fixedaxis == 0) {
        yaxis(bottom, topvalue, step, gridcolour, unit, labelcolour);
    } else {
        yaxis(0, fixedaxis, 1, gridcolour, unit, label);
        ymin_ = bottom;
        ymax_ = topvalue;
    }
}

void diagram::plot(const series& s, uint32_t colour, mode m) {
    const int breakat = m == mode::line ? breakgap(s) : 0;
    int previous = 0;
    for (size_t i = 0; i < s.count(); ++i) {
        const int minute = s.times[i] / 60;
        const double x = minute / 60.0, y = s.values[i] / 100.0;
        if (m == mode::bars) {
            moveto(x, ymin_, colour);
            lineto(x, y, colour);
        } else if (i > 0 && minute - previous < breakat) {  // a curve starts at its first point
            lineto(x, y, colour);
        } else {
            moveto(x, y, colour);
        }
        previous = minute;
    }
}

void diagram::plotdots(const series& s, int scale, uint32_t colour) {
    if (scale == 0) return;
    const int64_t pw = plotwidth(), ph = plotheight();
    for (size_t i = 0; i < s.count(); ++i) {
        const int px = static_cast<int>((s.times[i] * pw + secondsperday / 2) / secondsperday + left_);
        const int py = static_cast<int>((ph - s.values[i] * ph / scale) + top_);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) im_.setpixel(px + dx, py + dy, colour);
    }
}

void diagram::labelaxis(int minimum, int maximum, std::string_view unit, int x, uint32_t label) {
    const double lo = 0.01 * minimum, hi = 0.01 * maximum, range = hi - lo;
    double pad = 0.1 * range;
    if (pad < 0.4) pad = 1.0;
    const int topvalue = trunc(hi + pad) + 1;
    if (topvalue < 0) return;
    labelcolumn(minimum, topvalue, stepfor(range), label, unit, x);
}

}  // namespace velt
