#include "reports/diagram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "devicedata/eventdate.h"
#include "documents/fontmanager.h"

namespace velt {

namespace {

constexpr double hoursperday = 24;
constexpr int breakminutes = 15;  // in data logged more often, a gap this long breaks a curve

int trunc(double v) { return static_cast<int>(v); }

// As many decimals as the step needs, and no "-0".
std::string labeltext(double v, double step) {
    char b[40];
    const int decimals = step >= 1 - 1e-9 ? 0 : step >= 0.1 - 1e-9 ? 1 : 2;
    if (std::fabs(v) < step * 1e-6) v = 0;
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Roughly the advance of one character of the face at its size (a monospaced face).
int textwidth(std::string_view t, int size) {
    int chars = 0;
    for (unsigned char c : t) chars += (c & 0xc0) != 0x80;  // UTF-8: count lead bytes
    return chars * size * 6 / 10;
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

double diagram::stepfor(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 1;
    const double least = span / maxlabels;
    double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (decade * m >= least * (1 - 1e-9)) return decade * m;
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
            // The last tick (the right edge) names the unit; numbers sit centred on their tick.
            std::snprintf(b, sizeof b, "%d", trunc(v + 0.5));
            const int x = left_ + px - textwidth(b, facesize) / 2;
            if (pos >= pw - 1e-6)
                std::snprintf(b, sizeof b, "%d [%.*s]", trunc(v + 0.5), static_cast<int>(unit.size()), unit.data());
            text(x, height_ - bottom_ + 2, label, b);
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

// The time across: for one day a grid line every hour and a label every three; for a range a
// grid line at every midnight and the date of every day (of every second, third ... day when
// more would crowd the axis).
void diagram::timeaxis() {
    const int pw = plotwidth();
    if (span_.days <= 1) {
        for (int h = 0; h <= hoursperday; ++h) {
            const int x = left_ + trunc(pw * h / hoursperday + 0.5);
            im_.line(x, top_, x, height_ - bottom_, gridcolour);
        }
        xaxis(0, hoursperday, 3, gridcolour, "h", labelcolour);
        xmax_ = hoursperday;
        return;
    }
    const int n = span_.days;
    const int every = (n + maxlabels - 1) / maxlabels;
    const int32_t first = eventdaynumber(span_.year, span_.month, span_.day);
    for (int i = 0; i <= n; ++i) {
        const int x = left_ + trunc(static_cast<double>(pw) * i / n + 0.5);
        im_.line(x, top_, x, height_ - bottom_, gridcolour);
        if (i == n || i % every != 0) continue;
        const calendardate c = datefromdaynumber(first + i);
        char b[16];
        std::snprintf(b, sizeof b, "%02d.%02d.", c.day, c.month);
        text(x + 2, height_ - bottom_ + 2, labelcolour, b);  // the day runs right of its midnight
    }
    xmin_ = 0;
    xmax_ = hoursperday * n;
}

void diagram::setup(std::string_view unit, int minimum, int maximum, int width, int extraright, int fixedaxis, int left,
                    uint32_t label, const dayspan& span) {
    create(width, 2 * width / 3, 0xffffff);
    if (!haspicture()) return;
    span_ = span;
    if (span_.days < 1) span_.days = 1;
    setmargins(left, extraright + 70, topmargin, bottommargin);
    timeaxis();
    // Room below a curve that does not start at 0, a tenth of the range above it; a flat curve
    // gets a span of its own.
    double lo = 0.01 * minimum, hi = 0.01 * maximum;
    const double range = hi - lo;
    double pad = 0.1 * range;
    if (pad <= 0) pad = std::max(0.5, 0.05 * std::fabs(hi));
    if (minimum != 0) lo -= pad;
    hi += pad;
    const double step = stepfor(hi - lo);
    double bottom = std::floor(lo / step + 1e-9) * step;
    double topvalue = std::ceil(hi / step - 1e-9) * step;
    if (topvalue <= bottom) topvalue = bottom + step;
    if (fixedaxis == 0) {
        yaxis(bottom, topvalue, step, gridcolour, unit, label);
    } else {
        yaxis(0, fixedaxis, stepfor(fixedaxis), gridcolour, unit, label);
        ymin_ = bottom;
        ymax_ = topvalue;
    }
}

void diagram::legend(const std::vector<std::pair<std::string, uint32_t>>& entries) {
    if (!haspicture()) return;
    constexpr int square = 9, gap = 4, between = 16;
    const int y = height_ - facesize - 3;
    int x = left_;
    for (const auto& [name, colour] : entries) {
        for (int dy = 0; dy < square; ++dy) im_.line(x, y + 3 + dy, x + square - 1, y + 3 + dy, colour);
        x += square + gap;
        int right = x;
        drawtext(fontmanager::instance(), facename, im_, x, y, colour, facesize, name, &right);
        x = std::max(right, x + textwidth(name, facesize)) + between;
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
        const int64_t seconds = static_cast<int64_t>(secondsperday) * span_.days;
        const int px = static_cast<int>((s.times[i] * pw + seconds / 2) / seconds + left_);
        const int py = static_cast<int>((ph - s.values[i] * ph / scale) + top_);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) im_.setpixel(px + dx, py + dy, colour);
    }
}

void diagram::labelaxis(std::string_view unit, int x, uint32_t label) {
    if (ymax_ > ymin_) labelcolumn(ymin_, ymax_, stepfor(ymax_ - ymin_), label, unit, x);
}

void diagram::labelscale(double top, std::string_view unit, int x, uint32_t label) {
    if (top > 0) labelcolumn(0, top, stepfor(top), label, unit, x);
}

}  // namespace velt
