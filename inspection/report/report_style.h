// The report's look: one style sheet inline in the page, and the fill patterns its charts use.
#pragma once

#include <string_view>

namespace ombrix::inspection::report {

// The style sheet, for the page's <style> element. The charts are legible in black and white:
// series differ by dash pattern and marker shape, bars by hatching, besides colour. In print every
// batch starts a new page, and no chart, table row or figure is cut at a page edge.
extern const std::string_view kReportStyle;

// An <svg> of no size that holds the hatch patterns the style sheet fills bars and zones with.
extern const std::string_view kChartPatterns;

}  // namespace ombrix::inspection::report
