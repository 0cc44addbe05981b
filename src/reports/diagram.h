// diagram: a day's chart drawn into an image of its own. Time of day runs across (0 to 24 h),
// values up; a light grid with labels, curves, bars and dots. Every report owns its diagram,
// so reports of several sessions never draw into one picture.
//
//   diagram d;
//   d.setup("°C", minimum, maximum, 500, 0, 0, 10, 0x000088);
//   d.plot(series, 0x000088, diagram::mode::line);
//   if (d.haspicture()) png = d.picture().png();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/image.h"
#include "reports/series.h"

namespace velt {

class diagram {
public:
    enum class mode { line, bars };

    static constexpr char facename[] = "Courier New";
    static constexpr int facesize = 14;
    static constexpr uint32_t gridcolour = 0xdddddd;
    static constexpr uint32_t labelcolour = 0x000088;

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
               uint32_t label);
    // Line mode joins neighbouring points unless the gap between them is 15 minutes or more
    // and clearly (1.5 times) longer than the series' usual spacing.
    void plot(const series& s, uint32_t colour, mode m);
    // Dots of 3 x 3 pixels; the scale is the value at the top of the plot area.
    void plotdots(const series& s, int scale, uint32_t colour);
    // A second scale beside the plot for minimum..maximum (hundredths).
    void labelaxis(int minimum, int maximum, std::string_view unit, int x, uint32_t label);

    // For tests: the scale set-up's choices.
    double ymin() const { return ymin_; }
    double ymax() const { return ymax_; }
    int plotwidth() const { return width_ - left_ - right_; }
    int plotheight() const { return height_ - top_ - bottom_; }
    int left() const { return left_; }
    int top() const { return top_; }

    // Step of the grid for a value range.
    static double stepfor(double range);

private:
    void text(int x, int y, uint32_t colour, const std::string& t);
    void map(double x, double y, int& px, int& py) const;

    image im_;
    int width_ = 0, height_ = 0;
    uint32_t background_ = 0xffffff;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
    int curx_ = 0, cury_ = 0;
};

}  // namespace velt
