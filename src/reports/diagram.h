// diagram: the chart of a day or of several days, drawn into an image of its own. Time runs
// across (the hours of one day, or the days of a range), values up; a light grid with labels
// on round steps (at most about ten per axis), curves, bars and dots, and a legend under the
// plot naming each curve in its colour. Every report owns its diagram, so reports of several
// sessions never draw into one picture.
//
//   diagram d;
//   d.setup("°C", minimum, maximum, 500, 0, 0, 10, 0x000088);   // one day
//   d.plot(series, 0x000088, diagram::mode::line);               // times: seconds from its start
//   d.legend({{"Inside", 0x000088}});
//   if (d.haspicture()) png = d.picture().png();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/image.h"
#include "reports/series.h"

namespace velt {

// The time across a diagram: one day (0 to 24 h) or `days` days from the first, by date.
struct dayspan {
    int days = 1;
    int day = 0, month = 0, year = 0;  // the first day; needed for more than one day
};

class diagram {
public:
    enum class mode { line, bars };

    static constexpr char facename[] = "Courier New";
    static constexpr int facesize = 14;
    static constexpr uint32_t gridcolour = 0xdddddd;
    static constexpr uint32_t labelcolour = 0x000088;
    static constexpr int maxlabels = 10;  // intervals of an axis at most
    static constexpr int topmargin = 30;     // room for the unit above the highest label
    static constexpr int bottommargin = 40;  // the time labels, then the legend

    void clear();
    bool haspicture() const { return width_ != 0; }
    const image& picture() const { return im_; }
    image& picture() { return im_; }

    // The operations of the chart.
    void create(int width, int height, uint32_t background);
    void setmargins(int left, int right, int top, int bottom);
    void xaxis(double minimum, double maximum, double step, uint32_t grid, std::string_view unit, uint32_t label);
    void yaxis(double minimum, double maximum, double step, uint32_t grid, std::string_view unit, uint32_t label);
    void labelcolumn(double minimum, double maximum, double step, uint32_t label, std::string_view unit, int x);
    void moveto(double x, double y, uint32_t colour);
    void lineto(double x, double y, uint32_t colour);

    // Canvas, grid and scale for values in hundredths from minimum to maximum; fixedaxis (not 0)
    // labels the grid 0..fixedaxis while curves keep the value scale.
    void setup(std::string_view unit, int minimum, int maximum, int width, int extraright, int fixedaxis, int left,
               uint32_t label, const dayspan& span = {});
    // The legend under the plot: a square in each colour and the name beside it.
    void legend(const std::vector<std::pair<std::string, uint32_t>>& entries);
    // Line mode joins neighbouring points unless the gap between them is 15 minutes or more
    // and clearly (1.5 times) longer than the series' usual spacing.
    void plot(const series& s, uint32_t colour, mode m);
    // Dots of 3 x 3 pixels; the scale is the value at the top of the plot area.
    void plotdots(const series& s, int scale, uint32_t colour);
    // A second scale beside the plot: the labels of the curves' plotting range in another unit
    // position (labelaxis), or 0..top of a scale of its own (labelscale, for dots).
    void labelaxis(std::string_view unit, int x, uint32_t label);
    void labelscale(double top, std::string_view unit, int x, uint32_t label);

    // For tests: the scale set-up's choices.
    double ymin() const { return ymin_; }
    double ymax() const { return ymax_; }
    int plotwidth() const { return width_ - left_ - right_; }
    int plotheight() const { return height_ - top_ - bottom_; }
    int left() const { return left_; }
    int top() const { return top_; }

    // The round step (1, 2 or 5 times a power of ten) that cuts span into at most maxlabels.
    static double stepfor(double span);
    int days() const { return span_.days; }

private:
    void text(int x, int y, uint32_t colour, const std::string& t);
    void timeaxis();
    void map(double x, double y, int& px, int& py) const;

    image im_;
    int width_ = 0, height_ = 0;
    uint32_t background_ = 0xffffff;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
    int curx_ = 0, cury_ = 0;
    dayspan span_;
};

}  // namespace velt
