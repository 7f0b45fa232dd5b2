/*
 * Turns series, axes and limits into SVG text appended to a string the caller owns. The free
 * functions build path data, the commands of one path element, from values put through a pair of
 * scales, and SvgChart wraps that data in elements that carry class names. Lines and markers
 * switch to the same column envelope at the same point count, so markers stay on the line. The
 * constructor opens the element and draws the frame, and each later call appends behind it, so
 * what is added later is painted on top. End has to come last, because no destructor closes the
 * element.
 */
#include "inspection/report/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ombrix::inspection::report {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Roughly the advance of one character of the charts' 12-unit sans-serif text.
constexpr double kCharacterWidth = 6.6;

// Infinity counts as missing just like NaN, in x as well as y: AppendCoordinate writes a value
// that is not finite as 0, which would pull the line to the edge of the picture.
bool HasValue(const Points& points, size_t i) {
    return std::isfinite(points.x[i]) && std::isfinite(points.y[i]);
}

// The shorter span decides, so spans of unequal length are never read past their end.
size_t PointCount(const Points& points) { return std::min(points.x.size(), points.y.size()); }

// One column per drawing unit, rounded up, so a width of 611.2 gives 612. At least one column
// keeps columns - 1 a valid index in ColumnOf.
int ColumnCount(const Plot& plot) { return std::max(1, static_cast<int>(std::ceil(plot.width))); }

// Clamps to the first or last column. The negated test also catches NaN, and the minimum is taken
// in double, so the cast to int never sees a value it can't hold. With left 76 and 612 columns, x
// = 688 has offset 612 and lands in column 611.
int ColumnOf(double x, const Plot& plot, int columns) {
    const double offset = std::floor(x - plot.left);
    if (!(offset >= 0)) return 0;
    return static_cast<int>(std::min<double>(offset, columns - 1));
}

// The smallest and largest value of each pixel column, in values (not drawing units).
struct Envelope {
    // A column no point fell in keeps low at plus infinity and high at minus infinity, so low >
    // high is the test for an empty one.
    std::vector<double> low, high;
};

// One pass that does not depend on the order of the points. Values 80, 95 and 88 in one column
// leave low 80 and high 95.
Envelope ColumnEnvelope(const Points& points, const Scale& sx, const Plot& plot) {
    const int columns = ColumnCount(plot);
    Envelope e{std::vector<double>(columns, kInfinity), std::vector<double>(columns, -kInfinity)};
    const size_t n = PointCount(points);
    for (size_t i = 0; i < n; ++i) {
        if (!HasValue(points, i)) continue;
        const int c = ColumnOf(sx(points.x[i]), plot, columns);
        e.low[c] = std::min(e.low[c], points.y[i]);
        e.high[c] = std::max(e.high[c], points.y[i]);
    }
    return e;
}

// The characters an HTML-safe text shows: a character reference is one, and so is each UTF-8
// sequence.
size_t VisibleLength(std::string_view text) {
    size_t length = 0;
    bool in_reference = false;
    for (const char c : text) {
        // The ampersand itself was counted when it was met, so the rest is skipped up to the
        // semicolon: an escaped ampersand of five characters counts as one.
        if (in_reference) {
            in_reference = c != ';';
            continue;
        }
        if (c == '&') in_reference = true;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
    }
    return length;
}

// No separator is needed before the next command, since its letter ends the number: "M10 20.5".
void AppendPoint(std::string& d, char command, double x, double y) {
    d += command;
    AppendCoordinate(d, x);
    d += ' ';
    AppendCoordinate(d, y);
}

// Anchor, class and text are written as they stand, so text from a document has to be escaped
// before it gets here.
void AppendText(std::string& out, double x, double y, std::string_view anchor,
                std::string_view text_class, std::string_view text) {
    out += "<text x=\"";
    AppendCoordinate(out, x);
    out += "\" y=\"";
    AppendCoordinate(out, y);
    out += "\" text-anchor=\"";
    out += anchor;
    out += "\" class=\"";
    out += text_class;
    out += "\">";
    out += text;
    out += "</text>";
}

}  // namespace

void AppendCoordinate(std::string& out, double value) {
    // Path data has no notation for infinity or NaN, and a renderer stops at the first error in
    // it.
    if (!std::isfinite(value)) value = 0;
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string_view text(buffer, ec == std::errc() ? end - buffer : 0);
    // The order matters: -0.04 is formatted as "-0.0", loses ".0" and becomes "-0", which the next
    // line turns into "0".
    if (text.ends_with(".0")) text.remove_suffix(2);
    if (text == "-0") text = "0";
    out += text;
}

void AppendMarker(std::string& d, Marker marker, double x, double y, double size) {
    const double r = size / 2;
    switch (marker) {
        case Marker::None:
            return;
        case Marker::Circle:
            // Two half circles from the leftmost point and back, because an arc that ends where it
            // starts draws nothing. Size 8 at (100, 50) gives "M96 50a4 4 0 1 0 8 0a4 4 0 1 0 -8
            // 0z".
            AppendPoint(d, 'M', x - r, y);
            d += "a";
            AppendCoordinate(d, r);
            d += ' ';
            AppendCoordinate(d, r);
            d += " 0 1 0 ";
            AppendCoordinate(d, size);
            d += " 0a";
            AppendCoordinate(d, r);
            d += ' ';
            AppendCoordinate(d, r);
            d += " 0 1 0 ";
            AppendCoordinate(d, -size);
            d += " 0z";
            return;
        case Marker::Square:
            AppendPoint(d, 'M', x - r, y - r);
            d += 'h';
            AppendCoordinate(d, size);
            d += 'v';
            AppendCoordinate(d, size);
            d += 'h';
            AppendCoordinate(d, -size);
            d += 'z';
            return;
        case Marker::Triangle:
            // The tip is 1.15 r above the point and the base 0.85 r below it, so the height is
            // exactly the size.
            AppendPoint(d, 'M', x, y - r * 1.15);
            AppendPoint(d, 'L', x + r * 1.15, y + r * 0.85);
            AppendPoint(d, 'L', x - r * 1.15, y + r * 0.85);
            d += 'z';
            return;
        case Marker::Diamond:
            AppendPoint(d, 'M', x, y - r * 1.2);
            AppendPoint(d, 'L', x + r * 1.2, y);
            AppendPoint(d, 'L', x, y + r * 1.2);
            AppendPoint(d, 'L', x - r * 1.2, y);
            d += 'z';
            return;
        case Marker::Cross:
            // Two open strokes without area: the cross shows only in a class that strokes its
            // path.
            AppendPoint(d, 'M', x - r, y - r);
            AppendPoint(d, 'L', x + r, y + r);
            AppendPoint(d, 'M', x - r, y + r);
            AppendPoint(d, 'L', x + r, y - r);
            return;
    }
}

// Starts with an absolute move and then uses relative sides, so rectangles can follow each other
// in one path; z draws the fourth side.
void AppendRectangle(std::string& d, double x, double y, double width, double height) {
    AppendPoint(d, 'M', x, y);
    d += 'h';
    AppendCoordinate(d, width);
    d += 'v';
    AppendCoordinate(d, height);
    d += 'h';
    AppendCoordinate(d, -width);
    d += 'z';
}

// Up to one point per column, the points are joined as they come, so they should be in x order.
// Beyond that (613 points in a plot 612 wide) the envelope is drawn instead.
std::string LinePath(const Points& points, const Scale& sx, const Scale& sy, const Plot& plot) {
    std::string d;
    const size_t n = PointCount(points);
    const int columns = ColumnCount(plot);
    if (n <= static_cast<size_t>(columns)) {
        bool pen_down = false;
        for (size_t i = 0; i < n; ++i) {
            // A missing value lifts the pen: values at 1, 2 and 4 with none at 3 give M, L, M.
            if (!HasValue(points, i)) {
                pen_down = false;
                continue;
            }
            AppendPoint(d, pen_down ? 'L' : 'M', sx(points.x[i]), sy(points.y[i]));
            pen_down = true;
        }
        return d;
    }
    const Envelope e = ColumnEnvelope(points, sx, plot);
    bool previous = false;
    for (int c = 0; c < columns; ++c) {
        if (e.low[c] > e.high[c]) {
            previous = false;
            continue;
        }
        // The middle of the column: column 0 of a plot with left 76 is drawn at 76.5.
        const double x = plot.left + c + 0.5;
        // Each column runs from its low to its high, and the L of the next one joins that high to
        // its own low, so the path stays connected.
        AppendPoint(d, previous ? 'L' : 'M', x, sy(e.low[c]));
        d += 'V';
        // A column of one value still gets a visible stroke.
        const double high = sy(e.high[c]);
        AppendCoordinate(d, e.low[c] == e.high[c] ? high - 0.5 : high);
        previous = true;
    }
    return d;
}

// Uses LinePath's threshold and column centres. In a plot 612 wide the envelope yields at most
// 1224 markers.
std::string MarkerPath(Marker marker, const Points& points, const Scale& sx, const Scale& sy,
                       const Plot& plot, double size) {
    std::string d;
    const size_t n = PointCount(points);
    const int columns = ColumnCount(plot);
    if (n <= static_cast<size_t>(columns)) {
        for (size_t i = 0; i < n; ++i) {
            if (HasValue(points, i)) AppendMarker(d, marker, sx(points.x[i]), sy(points.y[i]), size);
        }
        return d;
    }
    const Envelope e = ColumnEnvelope(points, sx, plot);
    for (int c = 0; c < columns; ++c) {
        if (e.low[c] > e.high[c]) continue;
        const double x = plot.left + c + 0.5;
        AppendMarker(d, marker, x, sy(e.low[c]), size);
        if (e.high[c] != e.low[c]) AppendMarker(d, marker, x, sy(e.high[c]), size);
    }
    return d;
}

// Holds a reference to the string, which must outlive the chart; whatever else is appended to it
// before End lands inside the svg element. The label goes into an attribute as well as the title,
// so its quotes must be escaped too.
SvgChart::SvgChart(std::string& out, int width, int height, const Plot& plot,
                   std::string_view label)
    : out_(out), plot_(plot) {
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" viewBox=\"0 0 ";
    out_ += std::to_string(width) + " " + std::to_string(height) + "\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\" role=\"img\" aria-label=\"";
    out_ += label;
    out_ += "\"><title>";
    out_ += label;
    out_ += "</title>";
    std::string frame;
    AppendRectangle(frame, plot.left, plot.top, plot.width, plot.height);
    Path(frame, "frame");
}

void SvgChart::XAxis(const Axis& axis) {
    std::string grid, marks, labels;
    for (const Tick& tick : axis.ticks) {
        const double x = axis.scale(tick.value);
        // Half a unit of tolerance keeps a tick on the edge that rounding moved slightly outside:
        // with a right edge of 688, 688.3 is drawn and 689 is not.
        if (x < plot_.left - 0.5 || x > plot_.right() + 0.5) continue;
        AppendPoint(grid, 'M', x, plot_.top);
        grid += 'V';
        AppendCoordinate(grid, plot_.bottom());
        AppendPoint(marks, 'M', x, plot_.bottom());
        marks += "v5";
        AppendText(labels, x, plot_.bottom() + 18, "middle", "tick", tick.label);
    }
    Path(grid, "grid");
    Path(marks, "axis");
    out_ += labels;
    if (!axis.caption.empty()) {
        AppendText(out_, plot_.left + plot_.width / 2, plot_.bottom() + 38, "middle", "caption",
                   axis.caption);
    }
}

void SvgChart::YAxis(const Axis& axis, bool right_side) {
    std::string grid, marks, labels;
    const double edge = right_side ? plot_.right() : plot_.left;
    for (const Tick& tick : axis.ticks) {
        const double y = axis.scale(tick.value);
        if (y < plot_.top - 0.5 || y > plot_.bottom() + 0.5) continue;
        // The right axis has its own scale, so its grid lines would run between those of the left
        // axis.
        if (!right_side) {
            AppendPoint(grid, 'M', plot_.left, y);
            grid += 'H';
            AppendCoordinate(grid, plot_.right());
        }
        AppendPoint(marks, 'M', edge, y);
        marks += right_side ? "h5" : "h-5";
        AppendText(labels, right_side ? edge + 8 : edge - 8, y + 4, right_side ? "start" : "end",
                   "tick", tick.label);
    }
    if (!grid.empty()) Path(grid, "grid");
    Path(marks, "axis");
    out_ += labels;
    if (!axis.caption.empty()) {
        const double x = right_side ? edge + 52 : edge - 52;
        const double y = plot_.top + plot_.height / 2;
        // The move comes before the turn, so the caption rotates about its own middle, beside the
        // plot.
        out_ += "<text transform=\"translate(";
        AppendCoordinate(out_, x);
        out_ += ' ';
        AppendCoordinate(out_, y);
        out_ += right_side ? ") rotate(90)\"" : ") rotate(-90)\"";
        out_ += " text-anchor=\"middle\" class=\"caption\">";
        out_ += axis.caption;
        out_ += "</text>";
    }
}

// Takes a drawing position, not a value: the caller applies the axis scale first, and nothing here
// clips a line outside the plot.
void SvgChart::HorizontalLine(double y, std::string_view line_class, std::string_view label) {
    std::string d;
    AppendPoint(d, 'M', plot_.left, y);
    d += 'H';
    AppendCoordinate(d, plot_.right());
    Path(d, line_class);
    if (!label.empty()) AppendText(out_, plot_.right() - 4, y - 4, "end", "line-label", label);
}

void SvgChart::VerticalLine(double x, std::string_view line_class, std::string_view label) {
    std::string d;
    AppendPoint(d, 'M', x, plot_.top);
    d += 'V';
    AppendCoordinate(d, plot_.bottom());
    Path(d, line_class);
    if (label.empty()) return;
    // A line in the right half has its label on its left, so that the label stays in the chart.
    if (x > plot_.left + plot_.width / 2) {
        AppendText(out_, x - 4, plot_.top + 14, "end", "line-label", label);
    } else {
        AppendText(out_, x + 4, plot_.top + 14, "start", "line-label", label);
    }
}

// Empty data writes no element, so callers can pass a series without values unchecked.
void SvgChart::Path(std::string_view data, std::string_view path_class) {
    if (data.empty()) return;
    out_ += "<path class=\"";
    out_ += path_class;
    out_ += "\" d=\"";
    out_ += data;
    out_ += "\"/>";
}

void SvgChart::Note(std::string_view text) {
    AppendText(out_, plot_.left + plot_.width / 2, plot_.top + plot_.height / 2, "middle", "note",
               text);
}

// Entries run on to the right without wrapping, 12 units above the plot, so the plot needs room at
// its top. A swatch takes precedence over a line, and a marker sits at the middle of the 26-unit
// line.
void SvgChart::Legend(const std::vector<LegendEntry>& entries) {
    double x = plot_.left;
    const double y = plot_.top - 12;
    for (const LegendEntry& entry : entries) {
        std::string d;
        if (!entry.swatch_class.empty()) {
            AppendRectangle(d, x, y - 8, 22, 12);
            Path(d, entry.swatch_class);
        } else if (!entry.line_class.empty()) {
            AppendPoint(d, 'M', x, y - 2);
            d += "h26";
            Path(d, entry.line_class);
        }
        if (entry.marker != Marker::None) {
            std::string m;
            AppendMarker(m, entry.marker, x + 13, y - 2, 8);
            Path(m, entry.marker_class);
        }
        AppendText(out_, x + 32, y + 2, "start", "legend", entry.text);
        // The text width is an estimate: "Reading" takes 32 + 7 * 6.6 + 18 = 96.2 units, so after
        // an entry at 76 the next starts at 172.2.
        x += 32 + kCharacterWidth * static_cast<double>(VisibleLength(entry.text)) + 18;
    }
}

void SvgChart::End() {
    if (ended_) return;
    out_ += "</svg>";
    ended_ = true;
}

}  // namespace ombrix::inspection::report
