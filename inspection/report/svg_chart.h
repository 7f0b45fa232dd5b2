// Inline SVG charts drawn by the report itself: a plot area with axes, grid lines, limit lines, a
// legend, and series drawn as paths.
//
// However many readings a batch holds, a chart stays a bounded number of SVG elements: each series
// is one path for its line and one for its markers, and where there are more points than pixel
// columns in the plot, each column is drawn from the smallest to the largest value that falls in
// it (the envelope a line through every point would fill), with at most two markers per column.
//
// Series are told apart by dash pattern and marker shape as well as by colour, so that a chart
// printed in black and white reads the same. The look (colours, dashes, widths) is the page's
// style sheet's: the chart writes class names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/report/chart_axes.h"

namespace ombrix::inspection::report {

struct Plot {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

enum class Marker { None, Circle, Square, Triangle, Diamond, Cross };

// The points of a series: y is NaN where a reading has no value (the line breaks there).
struct Points {
    std::span<const double> x;
    std::span<const double> y;
};

// Path data of a line through the points in order, within `plot`; the column envelope when the
// points outnumber the plot's pixel columns. Empty when no point has a value.
std::string LinePath(const Points& points, const Scale& sx, const Scale& sy, const Plot& plot);

// Path data of a marker at each point with a value (at most the lowest and highest of each pixel
// column when the points outnumber the columns).
std::string MarkerPath(Marker marker, const Points& points, const Scale& sx, const Scale& sy,
                       const Plot& plot, double size);

// The path data of one marker centred at (x, y), `size` across.
void AppendMarker(std::string& d, Marker marker, double x, double y, double size);

// A rectangle as path data, for bars drawn many to one path.
void AppendRectangle(std::string& d, double x, double y, double width, double height);

// A number as a drawing coordinate: one decimal at most.
void AppendCoordinate(std::string& out, double value);

struct LegendEntry {
    std::string line_class;  // a line sample in this class; empty for none
    Marker marker = Marker::None;
    std::string marker_class;
    std::string swatch_class;  // a filled box in this class instead of a line; empty for none
    std::string text;          // HTML-safe
};

class SvgChart {
public:
    // Opens an <svg> of `width` by `height` drawing units (scaled to the page's width) whose plot
    // area is `plot`; `label` (HTML-safe) names it for readers that do not see it.
    SvgChart(std::string& out, int width, int height, const Plot& plot, std::string_view label);
    SvgChart(const SvgChart&) = delete;
    SvgChart& operator=(const SvgChart&) = delete;

    const Plot& plot() const { return plot_; }

    // Tick marks, grid lines and labels along the bottom, and the caption below them.
    void XAxis(const Axis& axis);
    // The same along the left or the right side; only the left axis draws grid lines.
    void YAxis(const Axis& axis, bool right_side);
    // A line across the plot at the drawing position `y` (or down it at `x`), with a label
    // (HTML-safe) at its end.
    void HorizontalLine(double y, std::string_view line_class, std::string_view label);
    void VerticalLine(double x, std::string_view line_class, std::string_view label);
    void Path(std::string_view data, std::string_view path_class);
    // Text (HTML-safe) inside the plot, for a chart without data.
    void Note(std::string_view text);
    // One row of entries above the plot.
    void Legend(const std::vector<LegendEntry>& entries);
    // Closes the <svg>.
    void End();

private:
    std::string& out_;
    Plot plot_;
    bool ended_ = false;
};

}  // namespace ombrix::inspection::report
